#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Answers the modal dialogs that a window opens while a test drives it (file
// dialogs and message boxes run their own event loop inside the call that
// opens them), one step per dialog in the order given. A dialog of another
// kind than the next step expects, or beyond the script, is recorded and
// rejected, so that no test hangs on a box it did not foresee.
class DialogScript {
public:
    DialogScript() {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] { poll(); });
        _timer.start();
    }

    // The next dialog is a file dialog: enter path and accept, or cancel.
    DialogScript& chooseFile(const QString& path) {
        _steps.push_back([path](QWidget* pWidget) {
            auto* pDialog = qobject_cast<QFileDialog*>(pWidget);
            if (!pDialog) {
                return false;
            }
            pDialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            // The dialog's own Open or Save button, which checks the name.
            auto* pButtons = pDialog->findChild<QDialogButtonBox*>("buttonBox");
            for (QAbstractButton* pButton : pButtons->buttons()) {
                if (pButtons->buttonRole(pButton) == QDialogButtonBox::AcceptRole) {
                    pButton->click();
                }
            }
            return true;
        });
        return *this;
    }
    DialogScript& cancelFile() {
        _steps.push_back([](QWidget* pWidget) {
            auto* pDialog = qobject_cast<QFileDialog*>(pWidget);
            if (!pDialog) {
                return false;
            }
            pDialog->reject();
            return true;
        });
        return *this;
    }
    // The next dialog is a message box: note its title and text, press OK.
    DialogScript& readMessage() {
        _steps.push_back([this](QWidget* pWidget) {
            auto* pBox = qobject_cast<QMessageBox*>(pWidget);
            if (!pBox) {
                return false;
            }
            _messages.push_back({pBox->windowTitle(), pBox->text(), pBox->icon()});
            pBox->button(QMessageBox::Ok)->click();
            return true;
        });
        return *this;
    }

    struct Message {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    const std::vector<Message>& messages() const { return _messages; }
    // Dialogs that came unexpected, by class and title.
    const std::vector<std::string>& unexpected() const { return _unexpected; }
    bool finished() const { return _steps.empty(); }

private:
    void poll() {
        QWidget* pModal = QApplication::activeModalWidget();
        if (!pModal || pModal == _pLast) {
            return;
        }
        _pLast = pModal;
        // The answer runs from the event queue, not inside this timer's slot:
        // a dialog it opens in turn (a warning of the file dialog) then meets
        // a timer that still ticks.
        if (!_steps.empty()) {
            std::function<bool(QWidget*)> step = _steps.front();
            QPointer<QWidget> pTarget = pModal;
            _steps.pop_front();
            QMetaObject::invokeMethod(
                &_timer,
                [this, step, pTarget] {
                    if (pTarget && !step(pTarget)) {
                        refuse(pTarget);
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        refuse(pModal);
    }

    void refuse(QWidget* pModal) {
        _unexpected.push_back(std::string(pModal->metaObject()->className()) + " '" +
                              pModal->windowTitle().toStdString() + "'");
        if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
            pDialog->reject();
        } else {
            pModal->close();
        }
    }

    QTimer _timer;
    std::deque<std::function<bool(QWidget*)>> _steps;
    QPointer<QWidget> _pLast;
    std::vector<Message> _messages;
    std::vector<std::string> _unexpected;
};
