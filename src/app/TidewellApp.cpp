/*
 * Starts the desktop program: it claims the settings file for this instance, creates the core,
 * then builds the main window and connects to it the requests from a second copy, the session end
 * and the stop signals.
 */
#include "app/TidewellApp.h"

#include "gui/TQVTidewell.h"

#include <QGuiApplication>

TidewellApp::TidewellApp(const ProgramPaths& paths)
    : core_(paths, &presenter_), instance_(paths.settingsFile) {}

TidewellApp::~TidewellApp() = default;

std::optional<int> TidewellApp::Start() {
    // Another copy already owns these settings, so this one ends with 0 instead of reporting a
    // failure.
    if (!instance_.Claim())
        return 0;
    if (!core_.Create())
        return 1;
    window_ = std::make_unique<TQVTidewell>(core_);
    // The presenter gets its parent only here, because the window is built after the core that
    // already holds the presenter.
    presenter_.SetParent(window_.get());
    QObject::connect(&instance_, &SingleInstance::activationRequested, window_.get(),
                     &TQVTidewell::RestoreWindow);
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, window_.get(),
                     &TQVTidewell::SessionEnding);
    // A stop from outside closes like the end of a session, hidden window or not.
    QObject::connect(&unixSignals_, &UnixSignals::stopRequested, window_.get(), [this] {
        window_->SessionEnding();
        QCoreApplication::quit();
    });
    window_->show();
    return std::nullopt;
}
