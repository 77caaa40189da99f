#include "shell/host_gl_context.h"

#include <GL/glx.h>

HostGlContext::HostGlContext()
    : display_(glXGetCurrentDisplay()), context_(glXGetCurrentContext()), drawable_(glXGetCurrentDrawable()),
      readDrawable_(glXGetCurrentReadDrawable())
{
}

HostGlContext::~HostGlContext()
{
    if (!context_ || !display_)
        return;
    if (glXGetCurrentContext() == static_cast<GLXContext>(context_) && glXGetCurrentDrawable() == drawable_)
        return;
    glXMakeContextCurrent(static_cast<Display*>(display_), drawable_, readDrawable_, static_cast<GLXContext>(context_));
}
