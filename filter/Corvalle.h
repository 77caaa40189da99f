/* Corvalle: functions exported by Corvalle.so for applications that embed the
 * retouching engine without the filter protocol. Plain C, no internal headers. */
#ifndef CORVALLE_H
#define CORVALLE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the plug-in interface: 1019. */
int getPluginVersion(void);

#ifdef __cplusplus
}
#endif

#endif
