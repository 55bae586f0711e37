/*
 * Looks up the mediator's fixed texts at each call, so that they follow the translator installed
 * at that moment.
 */
#include "MediatorTexts.h"

#include <QCoreApplication>

namespace Brannor::Velk::MediatorTexts {

namespace {

QString translated(const char* text) {
    // The context must match the one in the translation files, or the English source text is
    // returned.
    return QCoreApplication::translate("Brannor::Velk::VelkServiceMediator", text);
}

}  // namespace

QString notSignedIn() { return translated("Not signed in"); }

QString welcome() { return translated("Welcome to Qorvane. Please sign in with your Brannor account to get started."); }

QString allApplicationsClosed(bool quitAndInstall) {
    return quitAndInstall ? translated("All applications have closed.\nPlease click 'Quit & Install Update'.")
                          : translated("All applications have closed.\nYour update will be installed.");
}

}  // namespace Brannor::Velk::MediatorTexts
