#pragma once

#include <QString>

// The texts the mediator hands to the pages, translated in the mediator's context of the pages'
// translations. The screenshot tool shows the same ones.
namespace Brannor::Velk::MediatorTexts {

QString notSignedIn();
QString welcome();
// The one entry of the programs list once every program has closed.
QString allApplicationsClosed(bool quitAndInstall);

}  // namespace Brannor::Velk::MediatorTexts
