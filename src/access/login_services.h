// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace talvane {

// What the login window asks of the rest of the program: the password check and the windows that
// follow the login. The login reaches them only through this interface, so that the program
// binary can paint the login before the rest of the program (password hashing, the main window,
// printing, charts) is loaded: the binary loads that part as a module of its own after the first
// paint (src/program_module.cpp). Programs linked as one (the tests) use the same code in-process.
class LoginServices {
public:
    LoginServices() = default;
    LoginServices(const LoginServices&) = delete;
    LoginServices& operator=(const LoginServices&) = delete;
    LoginServices(LoginServices&&) = delete;
    LoginServices& operator=(LoginServices&&) = delete;
    virtual ~LoginServices() = default;
    // The password functions of password_hash.h; safe to call from any thread.
    virtual bool passwordMatches(const QString& stored, const QString& typed) const = 0;
    virtual bool passwordNeedsRehash(const QString& stored) const = 0;
    virtual QString passwordHash(const QString& plain) const = 0;
    // The main window after a successful login.
    virtual void showRecords() = 0;
    // The registration window ("Pass,IDを作る").
    virtual void showRegistration() = 0;
};

// Starts making the services ready without waiting for them (the program binary loads its module
// on a worker thread); the login calls it once it has painted.
void prepareLoginServices();
// The services, ready: waits for what prepareLoginServices() started, or starts it.
LoginServices& loginServices();
// The services in this process, for a module that carries them to return.
LoginServices& inProcessLoginServices();

} // namespace talvane
