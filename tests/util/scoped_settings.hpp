// Points the installation settings at a private temporary INI file for the
// life of the object, then restores the previous setting.
#pragma once

#include "platform/settings/settings.hpp"

namespace wcv::test {

using ScopedSettings = settings::ScopedFile;

} // namespace wcv::test
