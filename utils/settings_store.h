// Settings store: string values kept in one XML property list, addressed by
// a section and a name (key = section + "_" + name).
//
// No cache: every read loads the file, every write rewrites it atomically,
// so another process sees a change at its next read. One process-wide mutex
// serialises the read-modify-write cycles of this process, including a
// read's write-back of its default, so no update made here is lost.
//
// Location: $CORVALLE_SETTINGS_DIR, else $XDG_CONFIG_HOME/Corvalle, else
// ~/.config/Corvalle. The store never creates that folder; while it is
// missing, reads return defaults and writes do nothing.
#pragma once

#include <string>

// Path of the settings file ("<folder>/Corvalle.plist").
std::string settingsFilePath();
// Path of the file that holds values of older releases ("legacy-defaults.plist").
std::string legacyDefaultsPath();
// Creates the settings folder (mode 0700) when it is missing; the engine calls
// this once when it is constructed. Returns false when it cannot.
bool createSettingsFolder();

// True and `value` set when the file's root dictionary holds `key` as a string.
bool getFromPlist(const std::string& key, std::string& value);
// Sets one entry and rewrites the file atomically; failures are silent.
void updatePlist(const std::string& value, const std::string& key);
void setToReg(const std::string& section, const std::string& name, const std::string& value);
// setToReg for a caller that tells the user when the value was not stored
// (the settings file cannot be written, or is not ours to repair).
bool storeSetting(const std::string& section, const std::string& name, const std::string& value);
// Takes the value an older release kept under section + name (no separator)
// and removes it there; "" when there is none.
std::string deleteOldSettings(const std::string& section, const std::string& name);
// The stored value; migrates an old value, else writes the default back.
std::string getFromReg(const std::string& section, const std::string& name, const std::string& defaultValue);

// getFromReg parsed as a base-10 integer (leading blanks and a sign allowed,
// parsing stops at the first non-digit); "" gives the default. Throws
// std::invalid_argument for text that does not start with a number and
// std::out_of_range outside the 32-bit range.
int getFromRegInt(const std::string& section, const std::string& name, int defaultValue);
// Same, but a stored text that is not a number gives the default: for callers
// that must never let a corrupt setting escape (host calls, frames).
int getFromRegIntOr(const std::string& section, const std::string& name, int defaultValue);
// The integer rule on its own, for values that did not come from the store.
int parseSettingInt(const std::string& text, int defaultValue);
