// A run whose results file fills the disk: the failure is logged once, the run
// ends with its end steps (the hint how to go on among them; the table that
// cannot be written either gives way to the results file) and the window is
// idle again.

#include "TWindowHarness.h"

#include "results/ResultsTable.h"
#include "support/TFakeRegister.h"
#include "support/TResultsCsv.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

constexpr int kRunTimeoutMilliseconds = 60000;
constexpr int kMemberCount = 12;
// Room for the header and a few rows, not for all of them.
constexpr int kDiskBytes = 8192;

// Rows of about 1.5 KB; the log lines stay short, so the log file fits where
// the results do not.
TFakeMember member(long long id) {
    TFakeMember member;
    member.id = id;
    member.shortDescription = "ООО Участник " + std::to_string(id);
    member.statusTitle = "Является членом";
    member.phones = "+7 812 " + std::to_string(id);
    member.locality = "Санкт-Петербург";
    member.director = std::string(1500, 'D');
    return member;
}

// A disk of kDiskBytes under the program folder: a tmpfs of that size where
// the process may mount one, else a file size limit for the whole process
// (with SIGXFSZ ignored, writes past it fail as on a full disk).
class TTinyDisk {
public:
    explicit TTinyDisk(const QString& folder) : m_folder(QDir(folder).absolutePath().toLocal8Bit()) {
        const QByteArray options = "size=" + QByteArray::number(kDiskBytes) + ",mode=0755";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                            options.constData()) == 0;
        if (m_mounted)
            return;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previousLimit);
        rlimit limited = m_previousLimit;
        limited.rlim_cur = kDiskBytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~TTinyDisk() { release(); }
    TTinyDisk(const TTinyDisk&) = delete;
    TTinyDisk& operator=(const TTinyDisk&) = delete;

    // Files written after this go to the real disk again (a limit) or are gone
    // with the tmpfs, so read what the test needs first.
    void release() {
        if (m_released)
            return;
        m_released = true;
        if (m_mounted) {
            ::umount2(m_folder.constData(), MNT_DETACH);
            return;
        }
        setrlimit(RLIMIT_FSIZE, &m_previousLimit);
        std::signal(SIGXFSZ, m_previousHandler);
    }

    bool isTmpfs() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    bool m_released = false;
    rlimit m_previousLimit{};
    void (*m_previousHandler)(int) = SIG_DFL;
};

}  // namespace

class TFullDiskTest : public QObject {
    Q_OBJECT

private slots:
    void aFullDiskEndsTheRunAndLeavesTheWindowIdle();
    void aReadOnlyFolderStopsTheRunBeforeAnyRequest();
};

void TFullDiskTest::aFullDiskEndsTheRunAndLeavesTheWindowIdle() {
    TFakeRegister fake;
    for (long long id = 1; id <= kMemberCount; ++id)
        fake.addMember(78, member(id));
    TWindowHarness harness(fake.baseUrl(), fake.caFile(), QStringLiteral("disk"));
    TTinyDisk disk(harness.folder());
    qInfo("full disk by %s", disk.isTmpfs() ? "a tmpfs" : "a file size limit");

    harness.create().show();
    harness.control<QSpinBox>("IntervalSpinEdit")->setValue(0);
    harness.urlsMemo()->setPlainText(fake.baseUrl() + QStringLiteral("/sro/78/member/list"));
    QTest::mouseClick(harness.control<QPushButton>("StartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.form().hasBackgroundWork(), kRunTimeoutMilliseconds);

    const QStringList dataFiles = QDir(harness.folder()).entryList({QStringLiteral("data*.csv")}, QDir::Files);
    QCOMPARE(dataFiles.size(), 1);
    const QString resultsPath = harness.folder() + dataFiles.front();
    const TResultsCsv csv = TResultsCsv::read(resultsPath);
    const QString tablePath = tablePathFor(resultsPath);
    const bool tableLeft = QFileInfo::exists(tablePath);
    disk.release();

    // One error for the results file. A disk that is really full cannot take
    // the table or the log file either: each is a failure of its own,
    // reported once.
    const QStringList lines = harness.logLines();
    QStringList resultsErrors;
    QStringList tableErrors;
    QStringList otherErrors;
    for (const QString& line : lines) {
        if (!line.contains(QStringLiteral(": Ошибка: ")))
            continue;
        if (line.contains(tablePath))
            tableErrors.append(line);
        else
            (line.contains(resultsPath) ? resultsErrors : otherErrors).append(line);
    }
    QCOMPARE(resultsErrors.size(), 1);
    QVERIFY(tableErrors.size() <= 1);
    QVERIFY2(otherErrors.size() <= 1, qPrintable(otherErrors.join('\n')));
    if (!otherErrors.isEmpty())
        QVERIFY2(otherErrors.front().contains(QStringLiteral("log-")), qPrintable(otherErrors.front()));

    // The run stopped at the failure and went through its end steps.
    QVERIFY2(csv.isValid(), qPrintable(csv.problem()));
    const qsizetype rows = csv.lines().size() - 1;
    QVERIFY(rows >= 1 && rows < kMemberCount);
    QCOMPARE(lines.filter(QStringLiteral(": Добавлено в базу: ")).size(), rows + 1);
    const qsizetype opening = lines.indexOf(QRegularExpression(QStringLiteral(".*: Открываем файл с результатами")));
    QVERIFY(opening > lines.indexOf(resultsErrors.front()));
    // As after a stop, the log says how to go on once there is room again.
    QVERIFY2(isStampedLine(lines.at(opening - 2),
                           QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)")),
             qPrintable(lines.at(opening - 2)));
    QVERIFY(isStampedLine(lines.at(opening + 1), QStringLiteral("Работа завершена")));

    // The table that did not fit is reported in its line's place, leaves no
    // part of itself, and the results file opens instead. A file size limit
    // may leave room for a small table: then the table opens.
    if (disk.isTmpfs())
        QCOMPARE(tableErrors.size(), 1);
    if (!tableErrors.isEmpty()) {
        QCOMPARE(lines.at(opening - 1), tableErrors.front());
        QVERIFY(!tableLeft);
        QCOMPARE(harness.openedResultsFiles, QStringList{resultsPath});
    } else {
        QVERIFY(tableLeft);
        QCOMPARE(harness.openedResultsFiles, QStringList{tablePath});
    }

    // Idle: Start and the address list enabled, no run, the client free.
    QVERIFY(harness.control<QPushButton>("StartButton")->isEnabled());
    QVERIFY(harness.urlsMemo()->isEnabled());
    QVERIFY(!harness.form().hasBackgroundWork());
}

// The program folder in a place the user may not write to (Program Files, a
// read-only share), made here by a read-only bind mount of the folder over
// itself: the run ends before its first request with the advice to move the
// folder, and the window still closes though urls.txt cannot be saved.
void TFullDiskTest::aReadOnlyFolderStopsTheRunBeforeAnyRequest() {
    TFakeRegister fake;
    fake.addMember(78, member(1));
    TWindowHarness harness(fake.baseUrl(), fake.caFile(), QStringLiteral("readonly"));
    TMainForm& form = harness.create();
    form.show();
    harness.urlsMemo()->setPlainText(fake.baseUrl() + QStringLiteral("/sro/78/member/list"));

    const QByteArray folder = QDir(harness.folder()).absolutePath().toLocal8Bit();
    if (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0)
        QSKIP("no bind mount here");
    const bool readOnly =
        ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const auto unmount = qScopeGuard([&folder] { ::umount2(folder.constData(), MNT_DETACH); });
    if (!readOnly)
        QSKIP("no read-only remount here");

    QTest::mouseClick(harness.control<QPushButton>("StartButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!harness.form().hasBackgroundWork(), kRunTimeoutMilliseconds);

    QCOMPARE(fake.requestCount(), std::size_t{0});
    // The results file, then the log file at the end: each says what to do.
    const QStringList errors = harness.logLines().filter(QStringLiteral(": Ошибка: "));
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.at(0).contains(QStringLiteral(": Ошибка: Не удалось создать файл ") + harness.folder() +
                                   QStringLiteral("data")),
             qPrintable(errors.at(0)));
    QVERIFY2(errors.at(1).contains(QStringLiteral(": Ошибка: Не удалось записать файл ") + harness.folder() +
                                   QStringLiteral("log-")),
             qPrintable(errors.at(1)));
    for (const QString& error : errors)
        QVERIFY2(error.contains(QStringLiteral("в эту папку нельзя записывать файлы")) &&
                     error.contains(QStringLiteral("Перенесите папку программы")),
                 qPrintable(error));
    QVERIFY(harness.control<QPushButton>("StartButton")->isEnabled());

    // urls.txt cannot be saved either: the close asks, and «Да» closes.
    harness.answerYes = true;
    QVERIFY(form.close());
    QCOMPARE(harness.questions.size(), std::size_t{1});
    QVERIFY2(harness.questions.front().text.contains(QStringLiteral("Перенесите папку программы")),
             qPrintable(harness.questions.front().text));
    QVERIFY(!QFileInfo::exists(harness.urlsFile()));
}

int runFullDiskTests(int argc, char** argv) {
    TFullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TFullDiskTest.moc"
