#include "platform/MessageBox.h"

#include <QMessageBox>

void showMessageBox(QWidget* owner, const QString& caption, const QString& text, TMessageIcon icon) {
    // A label would show the CR of each line end as a stray glyph on some styles.
    QString plainText = text;
    plainText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon == TMessageIcon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption, plainText,
                    QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
