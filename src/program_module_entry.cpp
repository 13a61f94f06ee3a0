// SPDX-License-Identifier: GPL-3.0-or-later
// The entry of the program's module (see program_module.cpp): the services the login window
// uses, from the code linked into the module.
#include "access/login_services.h"

extern "C" __attribute__((visibility("default"))) talvane::LoginServices* talvane_login_services()
{
    return &talvane::inProcessLoginServices();
}
