#pragma once

#include <QGuiApplication>

#include <functional>

namespace Brannor::Velk::Testing {

// One offscreen GUI application for every test of the program (Qt allows one per process).
QGuiApplication& qtTestApplication();

// Runs the event loop until the condition holds or the limit passes.
bool waitUntil(const std::function<bool()>& condition, int limitMs = 10000);

}  // namespace Brannor::Velk::Testing
