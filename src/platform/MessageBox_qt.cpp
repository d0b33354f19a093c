/*
 * Shows the message and question boxes through QMessageBox, which blocks the caller in exec()
 * until the user answers. Both functions first reduce CR LF to LF in a copy of the text.
 */
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

void showMessageBox(QWidget* owner, const QString& caption, const QString& text, TMessageIcon icon) {
    // A label would show the CR of each line end as a stray glyph on some styles.
    QString plainText = text;
    plainText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QMessageBox::Icon shown = icon == TMessageIcon::Error     ? QMessageBox::Critical
                                    : icon == TMessageIcon::Warning ? QMessageBox::Warning
                                                                    : QMessageBox::NoIcon;
    QMessageBox box(shown, caption, plainText, QMessageBox::Ok, owner);
    // Otherwise Qt guesses the format, and a text containing something like <b> could be shown as
    // HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askYesNo(QWidget* owner, const QString& caption, const QString& text, TDefaultAnswer defaultAnswer) {
    QString plainText = text;
    plainText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Question, caption, plainText, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    // button() finds these two only because the constructor was given Yes and No.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.setDefaultButton(defaultAnswer == TDefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Escape and the window's close button now count as No, whichever answer is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
