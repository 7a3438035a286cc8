#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class Ui;

// The app's one confirmation: a frameless modal panel with a title, a
// message, a confirm and a cancel button. It destroys itself once answered.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(Ui& ui, const QString& title, const QString& message, std::function<void()> ok,
                  const QString& yes, std::function<void()> cancel);

    static constexpr int MAX_WIDTH = 340;
    static constexpr int HEIGHT = 166;
    static constexpr int PAD = 14;

    // Shows the dialog centred on the controller.
    void open_centred();

    ~ConfirmDialog() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(Ui& ui, const QString& title, const QString& message, const QString& yes);
    void answered(bool confirmed);

    Ui& ui_;
    int width_;
    std::function<void()> ok_;
    std::function<void()> cancel_;
    bool answered_ = false;
    // Dims the page behind the dialog while it is open, as the game's own dialog does.
    QPointer<QWidget> backdrop_;
};
