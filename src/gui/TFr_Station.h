#pragma once

#include "station/BarImage.h"
#include "station/LedMetter.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;
class LedMetterView;
class StationEngine;
class TLanguage;

// A station's window: it shows what its engine holds (status word and line, name and
// title, buffer, formats, level and detector bars) and forwards the clicks. It has a
// fixed size.
class TFr_Station : public QWidget {
    Q_OBJECT
public:
    TFr_Station(StationEngine& engine, TLanguage& language, QWidget* parent = nullptr);

    StationEngine& Engine() { return engine_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

Q_SIGNALS:
    // The settings button: the main window runs the settings dialog.
    void settingsRequested(StationEngine* engine);

private:
    void build(TLanguage& language);
    void refresh();
    bool seen() const;
    void showAll();
    void showStatusWord();
    void showButtons();
    void showBars();
    void showBuffer();
    void SBLinkClick();
    void Show_Level();
    void resetMeter();
    void ImgLedClick();

    StationEngine& engine_;
    QLabel* PanStatus;
    QToolButton* SBLink;
    QToolButton* SBR;
    QToolButton* SBSetting;
    QToolButton* SBOpen;
    QToolButton* SBListen;
    QWidget* HDListen;
    QWidget* PanListen;
    QLabel* LStation;
    QLabel* LTitle;
    QLabel* LStatus;
    QProgressBar* GBuffer;
    QLabel* E_InFreq;
    QLabel* E_InBitrate;
    QLabel* E_InCh;
    QLabel* E_OutFreq;
    QLabel* E_OutBitrate;
    QLabel* E_OutCh;
    QLabel* ImgTo;
    LedMetterView* ImgLed;
    LevelState level_;
    QLabel* ImgSilence;
    QLabel* ImgConnect;

    // What the widgets show, so that a tick changes only what differs. The window owns
    // them; they are stale while it cannot be seen.
    struct ShownBar {
        std::optional<BarImage> bar;
        QPixmap pixmap;
    };
    void showBar(QLabel* label, ShownBar& shown, const BarImage& bar);
    ShownBar silenceShown_;
    ShownBar connectShown_;
    std::optional<std::pair<quint32, quint32>> statusColors_; // panel, font
    std::optional<quint32> bufferColor_;
    std::optional<bool> listening_;
};
