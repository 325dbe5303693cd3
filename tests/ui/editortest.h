#pragma once

// Helpers for the editor widget tests: driving modal dialogs that a button opens.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace editortest {

// Runs `action` on the next modal widget that appears (polling, since exec() only returns once it is closed).
inline void onNextModal(std::function<void(QWidget *)> action, QWidget *previous = nullptr)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action, previous] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == previous)
            return;
        poll->stop();
        poll->deleteLater();
        action(modal);
    });
    poll->start();
}

// Accepts the next message box and hands back its text through `text`.
inline void acceptNextMessage(QString *text, QWidget *previous = nullptr)
{
    onNextModal(
        [text](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (text)
                    *text = box->text();
                box->accept();
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                dialog->reject();
            }
        },
        previous);
}

} // namespace editortest
