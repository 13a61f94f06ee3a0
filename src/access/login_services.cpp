// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_services.h"

#include "password_hash.h"
#include "registration_window.h"

#include "app/form_registry.h"
#include "main_window/main_record_window.h"

#include <QLineEdit>

namespace talvane {

namespace {

class InProcessServices final : public LoginServices {
public:
    bool passwordMatches(const QString& stored, const QString& typed) const override
    {
        return password::matches(stored, typed);
    }
    bool passwordNeedsRehash(const QString& stored) const override
    {
        return password::needsRehash(stored);
    }
    QString passwordHash(const QString& plain) const override { return password::hash(plain); }

    void showRecords() override
    {
        auto* main = forms().get<MainRecordWindow>();
        if (main->box(2)->text() == QStringLiteral("この"))
            main->setDeleteOnlyState();
        forms().show<MainRecordWindow>();
    }

    void showRegistration() override { forms().show<RegistrationWindow>(); }
};

} // namespace

LoginServices& inProcessLoginServices()
{
    static InProcessServices services;
    return services;
}

// Linked as one program, everything is here already. The program binary has definitions of its
// own of these two (src/program_module.cpp), which load the rest of the program first.
void prepareLoginServices() {}

LoginServices& loginServices()
{
    return inProcessLoginServices();
}

} // namespace talvane
