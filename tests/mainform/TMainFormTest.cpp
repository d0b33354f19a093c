// The window itself: start-up checks, the saved address list, layout, keys.

#include "TWindowHarness.h"

#include "mainform/TFlatButton.h"
#include "platform/CodePages.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTest>

#include <climits>

namespace {

// These texts are compared for equality with what the window logs or shows, so a change of
// wording, spacing or line end in the program needs the same change here.
const QString kGreeting = QStringLiteral("Спасибо, что пользуетесь парсером от сервиса Brindlow!");
const QString kExtractHint = QStringLiteral(
    "Для корректной работы программы извлеките файлы программы из архива в отдельную папку. "
    "Это можно сделать, кликнув правой кнопкой мыши на архиве и выбрав пункт меню \"Извлечь все\"");
// The three refusal messages are built when the test program starts. Constants of one source file
// are initialised in order of definition, so kExtractHint has to stay above them.
const QString kArchiveMessage = QStringLiteral("Вы запустили программу изнутри архива!\r\n") + kExtractHint;
const QString kTempMessage = QStringLiteral(
                                 "Программа запущена из временной папки!\r\n"
                                 "Скорее всего, Вы запустили программу изнутри архива.\r\n") +
                             kExtractHint;
const QString kLibraryMessage = QStringLiteral(
                                    "Программа не обнаружила необходимые для работы файлы!\r\n"
                                    "Вероятно, Вы запустили программу изнутри архива!\r\n") +
                                kExtractHint;
const QString kTestTlsLibrary = QStringLiteral("libcrypto-test.dll");

// A file that cannot be opened gives the same empty result as an empty file. Comparisons with a
// non-empty expectation therefore fail for a missing file too.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE leave only this helper when they fail: the failure is recorded, but the
// calling test goes on. The file is opened without QIODevice::Text, so line ends reach the disk
// exactly as given, and it is closed on return, before a form can read it.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The bytes of a text in one of the encodings "urls.txt" may have, mark included.
QByteArray encoded(const QString& text, TTextEncoding encoding) {
    // QStringEncoder writes no byte order mark unless asked to, so the mark is put in front by
    // hand. For example, "a" in UTF-16 LE becomes FF FE 61 00.
    auto with = [&](QStringConverter::Encoding converter, const char* mark, int markSize) {
        QStringEncoder encoder(converter);
        return QByteArray(mark, markSize) + QByteArray(encoder.encode(text));
    };
    switch (encoding) {
    case TTextEncoding::Utf8WithMark:
        return with(QStringConverter::Utf8, "\xEF\xBB\xBF", 3);
    case TTextEncoding::Utf16LeWithMark:
        return with(QStringConverter::Utf16LE, "\xFF\xFE", 2);
    case TTextEncoding::Utf16BeWithMark:
        return with(QStringConverter::Utf16BE, "\xFE\xFF", 2);
    case TTextEncoding::DefaultCodePage:
        break;
    }
    // Reached only by breaking out of the switch, so an encoding added without a case of its own
    // would end up here as well.
    const std::string bytes = encodeDefaultCodePage(text.toStdU16String());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The focus chain is a ring that contains the window itself. The walk starts behind the window and
// ends on coming back to it, which gives the names in Tab order.
QStringList focusOrder(QWidget* window) {
    QStringList names;
    QWidget* widget = window->nextInFocusChain();
    while (widget != window) {
        // Only the Tab bit counts: StrongFocus (11) contains TabFocus (1) and passes, ClickFocus
        // (2) does not. isVisibleTo() asks whether the widget would show together with the window,
        // so controls hidden on purpose are left out of the list.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(window) && !widget->objectName().isEmpty()) {
            names.append(widget->objectName());
        }
        widget = widget->nextInFocusChain();
    }
    return names;
}

}  // namespace

// Lets an encoding be stored in a column of a test data table. The macro specialises a Qt template
// and so must stay outside any namespace.
Q_DECLARE_METATYPE(TTextEncoding)

class TMainFormTest : public QObject {
    Q_OBJECT

private slots:
    // QTest finds the tests as private slots and runs them in the order declared here. A slot
    // ending in _data is not a test itself: it fills the table, and its partner then runs once per
    // row, fetching the columns by name.
    void startupChecks_data();
    void startupChecks();
    void clientThatCannotBeSetUpRefusesTheStart();
    void failureBoxText_data();
    void failureBoxText();
    void addressListRoundTrip_data();
    void addressListRoundTrip();
    void unreadableAndUnwritableAddressList();
    void selectAllKeys_data();
    void selectAllKeys();
    void helpKey_data();
    void helpKey();
    void controlsAndAnchors_data();
    void controlsAndAnchors();
    void controlProperties();
    void flatButtonFramesFollowFocus();
    void questionBoxDefaultAnswer();
};

// Each row names the folder the program seems to run from, below the harness's own folder, and the
// message expected there. Together the rows fix how names are matched and which check wins when
// several apply.
void TMainFormTest::startupChecks_data() {
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("tlsLibraryFile");
    QTest::addColumn<bool>("tlsLibraryPresent");
    QTest::addColumn<QString>("expectedMessage");  // empty: the checks pass

    QTest::newRow("inside an archive") << "Rar$DIa1234.5678/app" << QString() << false << kArchiveMessage;
    // The archive check respects case, while the three rows below show that the check for a
    // temporary folder does not: Temp, TEMP and temp are all refused.
    QTest::newRow("rar$ in small letters is no archive") << "rar$dia1234.5678/app" << QString() << false << QString();
    QTest::newRow("temporary folder") << "Temp/app" << QString() << false << kTempMessage;
    QTest::newRow("TEMP in capitals") << "TEMP/app" << QString() << false << kTempMessage;
    QTest::newRow("temp in small letters") << "temp/app" << QString() << false << kTempMessage;
    // Only a whole folder name counts. "MyTemp" and "Temporary" both contain the word, yet the
    // start goes through.
    QTest::newRow("Temp only inside a name") << "MyTemp/Temporary/app" << QString() << false << QString();
    // Both checks would match this path. The archive message is the one expected, so that check
    // has to come before the one for temporary folders.
    QTest::newRow("archive inside a temporary folder") << "Temp/Rar$DI00/app" << QString() << false << kArchiveMessage;
    QTest::newRow("TLS library missing") << "app" << kTestTlsLibrary << false << kLibraryMessage;
    QTest::newRow("TLS library present") << "app" << kTestTlsLibrary << true << QString();
    QTest::newRow("rar$ passes on to the library check") << "rar$x/app" << kTestTlsLibrary << false << kLibraryMessage;
}

void TMainFormTest::startupChecks() {
    QFETCH(QString, subfolder);
    QFETCH(QString, tlsLibraryFile);
    QFETCH(bool, tlsLibraryPresent);
    QFETCH(QString, expectedMessage);

    // The harness has to exist first, since it supplies the folder, and the library file has to be
    // in place before create() and show(), by the end of which the checks have run. Appending the
    // bare file name relies on folder() ending in a separator.
    TWindowHarness harness(kUnusedBaseUrl, {}, subfolder, tlsLibraryFile);
    if (tlsLibraryPresent) {
        writeBytes(harness.folder() + tlsLibraryFile, "MZ");
    }
    TMainForm& form = harness.create();
    form.show();

    // On a start that passes, the log holds the greeting and nothing else, and closing writes the
    // address list even though no such file was there before.
    if (expectedMessage.isEmpty()) {
        QVERIFY(harness.messages.empty());
        QVERIFY(harness.exitCodes.empty());
        QCOMPARE(harness.logsMemo()->toPlainText(), kGreeting + QLatin1Char('\n'));
        QVERIFY(form.close());
        QVERIFY(QFile::exists(harness.urlsFile()));
        return;
    }
    QCOMPARE(harness.messages.size(), std::size_t{1});
    QCOMPARE(harness.messages.front().caption, QStringLiteral("Внимание!"));
    QCOMPARE(harness.messages.front().text, expectedMessage);
    QVERIFY(harness.messages.front().icon == TMessageIcon::None);
    // The harness records the exit code instead of ending the process, which is why the form can
    // still be examined below. A refused folder or a missing library ends with 0; a client that
    // cannot be set up ends with 1.
    QCOMPARE(harness.exitCodes, std::vector<int>{0});
    // The program would have ended here: no greeting, and nothing is saved.
    QVERIFY(harness.logsMemo()->toPlainText().isEmpty());
    form.close();
    QVERIFY(!QFile::exists(harness.urlsFile()));
}

void TMainFormTest::clientThatCannotBeSetUpRefusesTheStart() {
    TWindowHarness harness;
    // The harness's usual settings are taken and a single value is changed, so the refusal can
    // only come from the time-out. They are moved into create() and must not be used afterwards.
    TMainFormSettings settings = harness.settings();
    // libcurl refuses a negative time-out when the client sets itself up.
    settings.httpSettings.connectTimeoutSeconds = -1;
    TMainForm& form = harness.create(std::move(settings));
    form.show();

    QCOMPARE(harness.messages.size(), std::size_t{1});
    QCOMPARE(harness.messages.front().caption, QStringLiteral("Парсер Orvanta"));
    QVERIFY(harness.messages.front().icon == TMessageIcon::Error);
    // Only the mention of the HTTP client is required, so the rest of the wording may change
    // without breaking the test.
    QVERIFY2(harness.messages.front().text.contains(QStringLiteral("HTTP-клиент")),
             qPrintable(harness.messages.front().text));
    QCOMPARE(harness.exitCodes, std::vector<int>{1});
    QVERIFY(harness.logsMemo()->toPlainText().isEmpty());
    form.close();
    QVERIFY(!QFile::exists(harness.urlsFile()));
}

// The rows sit around the character code of the full stop. "-" is 2D, "." is 2E and "/" is 2F: a
// message whose last character lies above 2E, as digits and letters do, gets a full stop, and one
// at or below it is left alone. An empty message has no last character and stays empty.
void TMainFormTest::failureBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ends in a letter") << "Нет доступа" << "Нет доступа.";
    QTest::newRow("ends in a digit") << "HTTP/1.1 404" << "HTTP/1.1 404.";
    QTest::newRow("ends in a full stop") << "Готово." << "Готово.";
    QTest::newRow("ends in a slash, just above the full stop") << "C:/" << "C:/.";
    QTest::newRow("ends in a hyphen, just below") << "a -" << "a -";
    QTest::newRow("ends in an exclamation mark") << "Стоп!" << "Стоп!";
    QTest::newRow("empty") << "" << "";
}

void TMainFormTest::failureBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The leading :: is needed because the test slot has the same name and would hide the free
    // function.
    QCOMPARE(::failureBoxText(message), shown);
}

// Three forms of one text are given: the file's with its own line ends, the memo's with LF only,
// and the saved one with CR LF throughout. The last also carries one more line at the top, so it
// differs from what was read.
void TMainFormTest::addressListRoundTrip_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<TTextEncoding>("encoding");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QString>("listText");
    QTest::addColumn<QString>("savedText");  // after "https://added" is put first

    const QString initial = kUnusedBaseUrl + QStringLiteral("/sro/78/member/list");
    QTest::newRow("no file: the SRO 78 address, saved unmarked")
        << false << TTextEncoding::DefaultCodePage << QString() << initial
        << QStringLiteral("https://added\r\n") + initial;

    // The Cyrillic letters and the "№" show a wrong decoding at once. The empty line in the middle
    // and the line end after the last word must survive the trip as well.
    const QString cyrillic = QStringLiteral("https://127.0.0.1:1/sro/5/member/list\r\nРеестр № 2\r\n\r\nконец\r\n");
    const QString cyrillicList = QStringLiteral("https://127.0.0.1:1/sro/5/member/list\nРеестр № 2\n\nконец\n");
    const QString cyrillicSaved = QStringLiteral("https://added\r\n") + cyrillic;
    QTest::newRow("UTF-8 with mark") << true << TTextEncoding::Utf8WithMark << cyrillic << cyrillicList << cyrillicSaved;
    QTest::newRow("UTF-16 LE with mark")
        << true << TTextEncoding::Utf16LeWithMark << cyrillic << cyrillicList << cyrillicSaved;
    QTest::newRow("UTF-16 BE with mark")
        << true << TTextEncoding::Utf16BeWithMark << cyrillic << cyrillicList << cyrillicSaved;
    // ASCII only: the default code page differs from one system to the next.
    QTest::newRow("no mark: the default code page")
        << true << TTextEncoding::DefaultCodePage << QStringLiteral("https://a/sro/1/member/list\r\nhttps://b")
        << QStringLiteral("https://a/sro/1/member/list\nhttps://b")
        << QStringLiteral("https://added\r\nhttps://a/sro/1/member/list\r\nhttps://b");
    // Saving evens out the line ends: "a\nb\rc\r\n" is shown as "a\nb\nc\n" and written back with
    // CR LF after each line, so even an unedited list of this kind would not be saved byte for
    // byte.
    QTest::newRow("lone CR and LF end lines too")
        << true << TTextEncoding::DefaultCodePage << QStringLiteral("a\nb\rc\r\n") << QStringLiteral("a\nb\nc\n")
        << QStringLiteral("https://added\r\na\r\nb\r\nc\r\n");
}

void TMainFormTest::addressListRoundTrip() {
    QFETCH(bool, fileExists);
    QFETCH(TTextEncoding, encoding);
    QFETCH(QString, fileText);
    QFETCH(QString, listText);
    QFETCH(QString, savedText);

    TWindowHarness harness;
    if (fileExists) {
        // Must come before create(), because the list is already expected in the memo once the
        // form is shown.
        writeBytes(harness.urlsFile(), encoded(fileText, encoding));
    }
    TMainForm& form = harness.create();
    form.show();
    QVERIFY(harness.messages.empty());
    QCOMPARE(harness.urlsMemo()->toPlainText(), listText);

    // The edit proves that closing saves what the memo holds now and not the text that was read at
    // the start.
    harness.urlsMemo()->setPlainText(QStringLiteral("https://added\n") + harness.urlsMemo()->toPlainText());
    QVERIFY(form.close());
    // Bytes are compared, not text, so the form has to remember the encoding it found and write
    // the same mark again.
    QCOMPARE(fileBytes(harness.urlsFile()), encoded(savedText, encoding));
}

void TMainFormTest::unreadableAndUnwritableAddressList() {
    TWindowHarness harness;
    // A folder in the file's place can be neither read nor replaced.
    QVERIFY(QDir().mkpath(harness.urlsFile()));
    TMainForm& form = harness.create();
    form.show();

    QCOMPARE(harness.messages.size(), std::size_t{1});
    QCOMPARE(harness.messages.front().caption, QStringLiteral("Парсер Orvanta"));
    QVERIFY(harness.messages.front().icon == TMessageIcon::Error);
    QVERIFY(!harness.messages.front().text.isEmpty());
    // Unlike a failed start-up check, an unreadable list does not end the program: no exit code is
    // recorded, the built-in address fills the memo and the greeting is logged as usual.
    QVERIFY(harness.exitCodes.empty());
    QCOMPARE(harness.urlsMemo()->toPlainText(), kUnusedBaseUrl + QStringLiteral("/sro/78/member/list"));
    QCOMPARE(harness.logsMemo()->toPlainText(), kGreeting + QLatin1Char('\n'));

    // The close asks whether to give the list up; «Нет» keeps the window.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    // The failed save comes as a question and not as a second message box, so this count stays at
    // the one from the start. The test sets no answer beforehand and relies on the harness
    // answering «Нет».
    QCOMPARE(harness.messages.size(), std::size_t{1});
    QCOMPARE(harness.questions.size(), std::size_t{1});
    QCOMPARE(harness.questions.back().caption, QStringLiteral("Парсер Orvanta"));
    // Enter keeps the window: the list is not given up by habit.
    QCOMPARE(harness.questions.back().defaultAnswer, TDefaultAnswer::No);
    QVERIFY(harness.questions.back().text.startsWith(QStringLiteral("Не удалось записать файл ") + harness.urlsFile()));

    // With the folder gone, the same close can write the file. It succeeds without asking again,
    // so the count of questions stays at one.
    QVERIFY(QDir(harness.urlsFile()).removeRecursively());
    QVERIFY(form.close());
    QCOMPARE(harness.questions.size(), std::size_t{1});
    QCOMPARE(fileBytes(harness.urlsFile()), encoded(kUnusedBaseUrl + QStringLiteral("/sro/78/member/list"),
                                                    TTextEncoding::DefaultCodePage));
}

void TMainFormTest::selectAllKeys_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("selectsAll");

    // A single modifier is converted explicitly because QTest checks the type of each value
    // against its column when the row is filled. Two modifiers joined with | already have the
    // flags type.
    QTest::newRow("log, Ctrl+A") << "LogsMemo" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("log, Ctrl+Shift+A") << "LogsMemo" << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("addresses, Ctrl+A") << "UrlsMemo" << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    // Ctrl with A selects everything whatever other modifiers are held; Shift alone, in the last
    // row, leaves A an ordinary letter.
    QTest::newRow("addresses, Ctrl+Shift+Alt+A")
        << "UrlsMemo" << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << true;
    QTest::newRow("log, Shift+A types a letter") << "LogsMemo" << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
}

void TMainFormTest::selectAllKeys() {
    QFETCH(QString, memo);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, selectsAll);

    TWindowHarness harness;
    harness.create().show();
    auto* edit = harness.control<QPlainTextEdit>(memo.toLatin1().constData());
    const QString text = QStringLiteral("первая строка\nвторая\nтретья");
    edit->setPlainText(text);
    // The cursor starts at the beginning with nothing selected, so a selection found later can
    // only come from the key press.
    edit->moveCursor(QTextCursor::Start);

    QTest::keyClick(edit, Qt::Key_A, modifiers);

    const QTextCursor cursor = edit->textCursor();
    if (selectsAll) {
        QCOMPARE(edit->toPlainText(), text);
        QCOMPARE(cursor.selectionStart(), 0);
        // A line break counts as one cursor position, just as it is one character in the string,
        // so the end of a full selection equals the text's length: 13 + 1 + 6 + 1 + 6 = 27.
        QCOMPARE(cursor.selectionEnd(), text.size());
    } else {
        QVERIFY(!cursor.hasSelection());
        // Here the letter must have been typed, making 28 characters of 27. With Ctrl held, the
        // text must stay unchanged.
        QCOMPARE(edit->toPlainText().size(), text.size() + 1);
    }
}

void TMainFormTest::helpKey_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("guideBeside");

    QTest::newRow("the guide beside the program, F1 in the address list") << "UrlsMemo" << true;
    QTest::newRow("the guide beside the program, F1 on Start") << "StartButton" << true;
    QTest::newRow("no guide (a build tree), F1 in the log") << "LogsMemo" << false;
}

// F1 from any control: the guide beside the program opens on the desktop;
// without one, the log says where the guide is, and nothing opens.
void TMainFormTest::helpKey() {
    QFETCH(QString, control);
    QFETCH(bool, guideBeside);

    TWindowHarness harness;
    const QString guide = harness.folder() + QStringLiteral("Руководство.html");
    if (guideBeside)
        writeBytes(guide, "<!DOCTYPE html>");
    harness.create().show();
    // Taken after the window is shown, so that the lines logged at start-up are not counted as an
    // answer to F1.
    const QStringList linesBefore = harness.logLines();

    QTest::keyClick(harness.control<QWidget>(control.toLatin1().constData()), Qt::Key_F1);

    QVERIFY(harness.messages.empty());
    if (guideBeside) {
        QCOMPARE(harness.openedFiles, QStringList{guide});
        QCOMPARE(harness.logLines(), linesBefore);
        return;
    }
    QVERIFY(harness.openedFiles.isEmpty());
    const QStringList lines = harness.logLines();
    QCOMPARE(lines.size(), linesBefore.size() + 1);
    // Said to someone who has the archive, not the program's sources.
    const QStringList said = lines.filter(QStringLiteral("Распакуйте архив программы заново"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.front().contains(guide) && said.front().contains(QStringLiteral("Руководство.html")) &&
                 !said.front().contains(QStringLiteral("docs/")),
             qPrintable(said.front()));
}

// The second rectangle is the first one after the window grows by 100 and 50. A control tied to
// the right edge moves by 100 and keeps its width, as 596 becomes 696 for Button1. A stretching
// one keeps its place and grows.
void TMainFormTest::controlsAndAnchors_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("designGeometry");
    QTest::addColumn<QRect>("grownGeometry");  // the window 100 wider and 50 higher
    QTest::addColumn<bool>("positionOnly");     // captions size themselves to their text

    QTest::newRow("OpenSiteButton") << "OpenSiteButton" << QRect(8, 8, 286, 29) << QRect(8, 8, 286, 29) << false;
    // The zero width and height are not expectations: with positionOnly set, only the top left
    // corner is compared.
    QTest::newRow("Label3") << "Label3" << QRect(307, 15, 0, 0) << QRect(307, 15, 0, 0) << true;
    QTest::newRow("Label1") << "Label1" << QRect(8, 43, 0, 0) << QRect(8, 43, 0, 0) << true;
    QTest::newRow("Button1 follows the right edge") << "Button1" << QRect(596, 38, 168, 25) << QRect(696, 38, 168, 25)
                                                    << false;
    // Only the width follows the window, 756 to 856. The height stays 123, because LogsMemo below
    // takes up the whole extra 50.
    QTest::newRow("UrlsMemo stretches") << "UrlsMemo" << QRect(8, 62, 756, 123) << QRect(8, 62, 856, 123) << false;
    QTest::newRow("Label5") << "Label5" << QRect(8, 191, 0, 0) << QRect(8, 191, 0, 0) << true;
    QTest::newRow("Label6 follows the right edge") << "Label6" << QRect(559, 210, 0, 0) << QRect(659, 210, 0, 0)
                                                   << true;
    QTest::newRow("IntervalSpinEdit follows the right edge")
        << "IntervalSpinEdit" << QRect(721, 207, 43, 21) << QRect(821, 207, 43, 21) << false;
    QTest::newRow("StartButton") << "StartButton" << QRect(8, 229, 206, 37) << QRect(8, 229, 206, 37) << false;
    QTest::newRow("PauseButton") << "PauseButton" << QRect(219, 242, 75, 25) << QRect(219, 242, 75, 25) << false;
    QTest::newRow("StopButton") << "StopButton" << QRect(300, 242, 75, 25) << QRect(300, 242, 75, 25) << false;
    QTest::newRow("Label2") << "Label2" << QRect(8, 279, 0, 0) << QRect(8, 279, 0, 0) << true;
    QTest::newRow("LogsMemo stretches both ways")
        << "LogsMemo" << QRect(8, 298, 760, 218) << QRect(8, 298, 860, 268) << false;
    QTest::newRow("ProgressBar docked above the other bar")
        << "ProgressBar" << QRect(0, 522, 772, 17) << QRect(0, 572, 872, 17) << false;
    // The bars fill the bottom edge without a gap: 522 + 17 = 539, where this one begins, and 539
    // + 17 = 556, the window's height. After growing, 589 + 17 = 606.
    QTest::newRow("StagesProgressBar docked lowest")
        << "StagesProgressBar" << QRect(0, 539, 772, 17) << QRect(0, 589, 872, 17) << false;
}

void TMainFormTest::controlsAndAnchors() {
    QFETCH(QString, name);
    QFETCH(QRect, designGeometry);
    QFETCH(QRect, grownGeometry);
    QFETCH(bool, positionOnly);

    TWindowHarness harness;
    TMainForm& form = harness.create();
    form.show();
    // The table's numbers hold only for this starting size, so it is checked before any control
    // is.
    QCOMPARE(form.size(), QSize(772, 556));
    auto* control = harness.control<QWidget>(name.toLatin1().constData());
    QVERIFY(control != nullptr);
    if (positionOnly) {
        QCOMPARE(control->pos(), designGeometry.topLeft());
    } else {
        QCOMPARE(control->geometry(), designGeometry);
    }

    form.resize(872, 606);
    // A window system may apply a new size later, so the test waits for it before measuring the
    // control.
    QTRY_COMPARE(form.size(), QSize(872, 606));
    if (positionOnly) {
        QCOMPARE(control->pos(), grownGeometry.topLeft());
    } else {
        QCOMPARE(control->geometry(), grownGeometry);
    }
}

void TMainFormTest::controlProperties() {
    TWindowHarness harness;
    TMainForm& form = harness.create();
    form.show();

    QCOMPARE(form.windowTitle(), QStringLiteral("Парсер организаций Orvanta"));
    // pixelSize() is -1 for a font sized in points, so this also requires that the size was set in
    // pixels.
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(harness.control<QWidget>("StartButton")->font().pixelSize(), 19);
    QCOMPARE(harness.control<QPushButton>("StartButton")->text(), QStringLiteral("СТАРТ"));
    QCOMPARE(harness.control<QPushButton>("OpenSiteButton")->text(), QStringLiteral("1. Откройте сайт Orvanta"));
    QCOMPARE(harness.control<QPushButton>("Button1")->text(), QStringLiteral("Загрузить ссылки на все СРО"));
    QCOMPARE(harness.control<QLabel>("Label5")->text(),
             QStringLiteral("4. Нажмите кнопку <Старт>, программа обойдет все элементы списка и соберет данные"));
    // Shown as typed, not taken for markup.
    QCOMPARE(harness.control<QLabel>("Label5")->textFormat(), Qt::PlainText);

    QVERIFY(!harness.control<QWidget>("Label6")->isVisible());
    // The interval box is hidden but still in use: the run tests set its value to control the
    // pacing. Its default and range therefore matter although nobody sees it.
    auto* interval = harness.control<QSpinBox>("IntervalSpinEdit");
    QVERIFY(!interval->isVisible());
    QCOMPARE(interval->value(), 1);
    QCOMPARE(interval->minimum(), 0);
    // A QSpinBox stops at 99 unless told otherwise, so the form has to raise the limit itself.
    QCOMPARE(interval->maximum(), INT_MAX);

    for (QPlainTextEdit* memo : {harness.logsMemo(), harness.urlsMemo()}) {
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(!memo->isReadOnly());
    }
    // «Проверить статусы» stands beside «стоп» and follows it.
    QCOMPARE(focusOrder(&form), QStringList({"OpenSiteButton", "StartButton", "PauseButton", "StopButton",
                                             "CheckStatusButton", "LogsMemo", "UrlsMemo", "Button1"}));

    // The harness records the address instead of opening a browser. The site button adds a slash
    // to the base address.
    QTest::mouseClick(harness.control<QPushButton>("OpenSiteButton"), Qt::LeftButton);
    QCOMPARE(harness.openedUrls, QStringList{kUnusedBaseUrl + QStringLiteral("/")});
}

void TMainFormTest::flatButtonFramesFollowFocus() {
    TWindowHarness harness;
    TMainForm& form = harness.create();
    form.show();
    form.activateWindow();
    // A widget gets keyboard focus only in an active window, so the colours below mean nothing
    // until activation has happened.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* pause = harness.control<TFlatButton>("PauseButton");
    const QColor face = pause->palette().color(QPalette::Button);

    // Focus is put on another button first, so that PauseButton surely lacks it. Its inner frame
    // then has the colour of the button's face and cannot be told from it; with focus, both frames
    // turn dark blue.
    harness.control<QWidget>("OpenSiteButton")->setFocus();
    QCOMPARE(pause->outerFrameColour(), QColor(128, 128, 128));
    QCOMPARE(pause->innerFrameColour(), face);

    pause->setFocus();
    QTRY_VERIFY(pause->hasFocus());
    QCOMPARE(pause->outerFrameColour(), QColor(0, 56, 115));
    QCOMPARE(pause->innerFrameColour(), QColor(0, 56, 115));
}

// Returns QTest's result, which is 0 when everything passed. No QApplication is made here, so the
// caller must have one ready before the tests create widgets.
int runMainFormTests(int argc, char** argv) {
    TMainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

// The box the program shows: Enter presses the default button the question asks for.
void TMainFormTest::questionBoxDefaultAnswer() {
    for (const TDefaultAnswer defaultAnswer : {TDefaultAnswer::Yes, TDefaultAnswer::No}) {
        QString pressedByEnter;
        // The timer has to be set before askYesNo(), which does not return until the box is
        // answered. It fires inside the box's own event loop, while the variables captured by
        // reference are still alive.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            // No Enter key is sent: the default button is the one Enter would press, so its
            // caption is read instead.
            pressedByEnter = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
            // «Нет» is clicked in both rounds simply to close the box and let askYesNo() return.
            // The answer itself is not checked.
            box->button(QMessageBox::No)->click();
        });
        askYesNo(nullptr, QStringLiteral("Парсер Orvanta"), QStringLiteral("Продолжить?"), defaultAnswer);
        QCOMPARE(pressedByEnter, defaultAnswer == TDefaultAnswer::Yes ? QStringLiteral("Да") : QStringLiteral("Нет"));
    }
}

#include "TMainFormTest.moc"
