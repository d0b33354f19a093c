#include "mainform/uMain.h"

#include "mainform/StartupChecks.h"
#include "mainform/TFlatButton.h"
#include "mainform/TGradientProgressBar.h"
#include "mainform/TLogMemo.h"
#include "mainform/TScraper.h"
#include "mainform/TSroLinkLoader.h"
#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "session/AddressList.h"
#include "session/RegisterClient.h"
#include "session/RunLog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {

using Anchor = TAnchorLayout;

constexpr int kDesignWidth = 772;
constexpr int kDesignHeight = 556;
constexpr int kBarHeight = 17;
constexpr int kFontPixels = 11;
constexpr int kStartButtonFontPixels = 19;

// The Russian guide, beside the program in its Windows zip.
const QString kGuideFileName = QStringLiteral("Руководство.html");

QFont tahoma(int pixels) {
    QFont font;
    // Tahoma is not everywhere. The fallbacks are no wider than Tahoma, so the
    // captions still fit the controls sized for it.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixels);
    return font;
}

bool isSelectAllKey(const QKeyEvent* event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
#ifdef Q_OS_WIN
    // With a Cyrillic layout the key is still the one marked A.
    constexpr quint32 kVirtualKeyA = 0x41;
    if (event->nativeVirtualKey() == kVirtualKeyA) {
        return true;
    }
#endif
    return event->key() == Qt::Key_A;
}

}  // namespace

QString closeWithoutSavingText(const QString& failure) {
    return failureBoxText(failure) + QStringLiteral("\r\n\r\nЗакрыть программу, не сохранив список ссылок? "
                                                    "В файле urls.txt останется прежний список.");
}

QString applicationTitle() { return QStringLiteral("Парсер Orvanta"); }

QString failureBoxText(const QString& message) {
    // A message that ends in a letter, digit or the like gets its full stop;
    // one that ends in punctuation keeps it.
    constexpr char16_t kFullStop = u'.';
    if (!message.isEmpty() && message.back().unicode() > kFullStop) {
        return message + QChar(kFullStop);
    }
    return message;
}

TMainForm::TMainForm(TMainFormSettings settings, QWidget* parent)
    : QWidget(parent), m_settings(std::move(settings)), m_layout(QSize(kDesignWidth, kDesignHeight)) {
    // A client that cannot be set up refuses the start at the first showing,
    // with a box, as the start-up checks do; the constructor must not throw.
    IdHTTP1 = makeRegisterClient(m_settings.httpSettings, m_clientFailure);
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Парсер организаций Orvanta"));
    setFont(tahoma(kFontPixels));
    createControls();

    resize(kDesignWidth, kDesignHeight);
    m_layout.apply(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TMainForm::~TMainForm() = default;

void TMainForm::createControls() {
    OpenSiteButton = new QPushButton(QStringLiteral("1. Откройте сайт Orvanta"), this);
    place(OpenSiteButton, {8, 8, 286, 29}, Anchor::Left | Anchor::Top);

    auto makeLabel = [this](const QString& text, QPoint position, int anchors) {
        auto* label = new QLabel(text, this);
        // "<Старт>" must not be taken for markup.
        label->setTextFormat(Qt::PlainText);
        label->adjustSize();
        place(label, QRect(position, label->size()), anchors);
        return label;
    };
    Label3 = makeLabel(QStringLiteral("2. Зайдите в карточку СРО"), {307, 15}, Anchor::Left | Anchor::Top);
    Label1 = makeLabel(
        QStringLiteral("3. Скопируйте ссылку на реестр членов СРО в поле ниже, либо загрузите ссылки на все СРО"),
        {8, 43}, Anchor::Left | Anchor::Top);

    Button1 = new QPushButton(QStringLiteral("Загрузить ссылки на все СРО"), this);
    place(Button1, {596, 38, 168, 25}, Anchor::Top | Anchor::Right);

    UrlsMemo = new QPlainTextEdit(sroMemberListPageAddress(m_settings.baseUrl, QStringLiteral("78")), this);
    place(UrlsMemo, {8, 62, 756, 123}, Anchor::Left | Anchor::Top | Anchor::Right);

    Label5 = makeLabel(
        QStringLiteral("4. Нажмите кнопку <Старт>, программа обойдет все элементы списка и соберет данные"), {8, 191},
        Anchor::Left | Anchor::Top);
    Label6 = makeLabel(QStringLiteral("Интервал между запросами, с:"), {559, 210}, Anchor::Top | Anchor::Right);
    Label6->hide();

    IntervalSpinEdit = new QSpinBox(this);
    IntervalSpinEdit->setRange(0, INT_MAX);
    IntervalSpinEdit->setValue(1);
    place(IntervalSpinEdit, {721, 207, 43, 21}, Anchor::Top | Anchor::Right);
    IntervalSpinEdit->hide();

    StartButton = new TFlatButton(QStringLiteral("СТАРТ"), this);
    StartButton->setFont(tahoma(kStartButtonFontPixels));
    place(StartButton, {8, 229, 206, 37}, Anchor::Left | Anchor::Top);
    PauseButton = new TFlatButton(QStringLiteral("пауза"), this);
    place(PauseButton, {219, 242, 75, 25}, Anchor::Left | Anchor::Top);
    StopButton = new TFlatButton(QStringLiteral("стоп"), this);
    place(StopButton, {300, 242, 75, 25}, Anchor::Left | Anchor::Top);
    CheckStatusButton = new TFlatButton(QStringLiteral("Проверить статусы"), this);
    CheckStatusButton->setToolTip(QStringLiteral("Быстро сравнить статусы организаций с прошлым сбором или "
                                                 "проверкой: читаются только страницы списков, без запроса по "
                                                 "каждой организации"));
    place(CheckStatusButton, {381, 242, 130, 25}, Anchor::Left | Anchor::Top);

    Label2 = makeLabel(QStringLiteral("Логи"), {8, 279}, Anchor::Left | Anchor::Top);

    LogsMemo = new TLogMemo(this);
    place(LogsMemo, {8, 298, 760, 218}, Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);

    ProgressBar = new TGradientProgressBar(QColor(0, 128, 0), QColor(192, 220, 192), this);
    StagesProgressBar = new TGradientProgressBar(QColor(0, 0, 128), QColor(166, 202, 240), this);
    for (TGradientProgressBar* bar : {ProgressBar, StagesProgressBar}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    // The organisation bar is the lowest control, the page bar above it.
    m_layout.dockBottom(StagesProgressBar, kBarHeight);
    m_layout.dockBottom(ProgressBar, kBarHeight);

    for (QPlainTextEdit* memo : {UrlsMemo, static_cast<QPlainTextEdit*>(LogsMemo)}) {
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Tab moves on to the next control, as in every other field of the window.
        memo->setTabChangesFocus(true);
        memo->installEventFilter(this);
    }

    // Tests and the run find the controls by these names.
    const std::initializer_list<std::pair<QWidget*, const char*>> names = {
        {OpenSiteButton, "OpenSiteButton"}, {Label3, "Label3"},         {Label1, "Label1"},
        {Button1, "Button1"},               {UrlsMemo, "UrlsMemo"},     {Label5, "Label5"},
        {Label6, "Label6"},                 {IntervalSpinEdit, "IntervalSpinEdit"},
        {StartButton, "StartButton"},       {PauseButton, "PauseButton"}, {StopButton, "StopButton"},
        {CheckStatusButton, "CheckStatusButton"},
        {Label2, "Label2"},                 {LogsMemo, "LogsMemo"},     {ProgressBar, "ProgressBar"},
        {StagesProgressBar, "StagesProgressBar"}};
    for (const auto& [control, name] : names) {
        control->setObjectName(QString::fromLatin1(name));
    }

    setTabOrder(OpenSiteButton, StartButton);
    setTabOrder(StartButton, PauseButton);
    setTabOrder(PauseButton, StopButton);
    setTabOrder(StopButton, CheckStatusButton);
    setTabOrder(CheckStatusButton, LogsMemo);
    setTabOrder(LogsMemo, UrlsMemo);
    setTabOrder(UrlsMemo, Button1);
    for (QWidget* bar : {static_cast<QWidget*>(ProgressBar), static_cast<QWidget*>(StagesProgressBar)}) {
        bar->setFocusPolicy(Qt::NoFocus);
    }

    connect(OpenSiteButton, &QPushButton::clicked, this, [this] { guarded([this] { OpenSiteButtonClick(); }); });
    connect(StartButton, &QPushButton::clicked, this, [this] { guarded([this] { StartButtonClick(); }); });
    connect(PauseButton, &QPushButton::clicked, this, [this] { guarded([this] { PauseButtonClick(); }); });
    connect(StopButton, &QPushButton::clicked, this, [this] { guarded([this] { StopButtonClick(); }); });
    connect(CheckStatusButton, &QPushButton::clicked, this,
            [this] { guarded([this] { CheckStatusButtonClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });

    m_sroLoader = new TSroLinkLoader(
        m_settings.baseUrl, UrlsMemo, LogsMemo, Button1,
        [this](const std::function<void()>& step) { guarded(step); }, this);
}

void TMainForm::place(QWidget* control, QRect designGeometry, int anchors) {
    m_layout.place(control, designGeometry, anchors);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_layout.apply(size());
}

void TMainForm::showEvent(QShowEvent* event) {
    // The first show event comes before the window is on the screen, so a
    // refused start shows its box without the window ever appearing.
    if (!m_shown) {
        m_shown = true;
        guarded([this] { FormShow(); });
    }
    QWidget::showEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_startupRefused) {
        event->accept();
        return;
    }
    try {
        FormClose();
    } catch (const TFailure& failure) {
        // The window must always let the user go: an unsaved list is theirs
        // to give up, a window that cannot be closed is not.
        // Enter pressed by habit must not cost the user their list.
        if (!m_settings.askQuestion(this, applicationTitle(), closeWithoutSavingText(failure.message()),
                                    TDefaultAnswer::No)) {
            event->ignore();
            return;
        }
    }
    m_sroLoader->windowClosed();
    if (CurrentWorker && !m_closedDuringRun.isValid()) {
        stopRunForClosing();
    }
    event->accept();
}

// The run ends as after Stop, through its end steps, so its log is kept; the
// user has left, so the results file is not put in front of them.
void TMainForm::stopRunForClosing() {
    CurrentWorker->leaveResultsUnopened();
    StopButtonClick();
    m_closedDuringRun.start();
}

bool TMainForm::waitForRunAfterClose() {
    if (!m_closedDuringRun.isValid()) {
        return !runIsAlive();
    }
    const std::chrono::milliseconds remaining =
        m_settings.closingRunDeadline - std::chrono::milliseconds(m_closedDuringRun.elapsed());
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(std::max(remaining, std::chrono::milliseconds::zero()));
    // The worker waits on this thread for each of its reports: keep running
    // them, never wait for the worker itself.
    while (runIsAlive() && deadline.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return !runIsAlive();
}

// Keys no control takes reach the window: F1 from anywhere in it.
void TMainForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        guarded([this] { openGuide(); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The guide ships beside the Windows program; a build tree has only its source.
void TMainForm::openGuide() {
    const QString guide = m_settings.programFolder + kGuideFileName;
    if (QFileInfo::exists(guide)) {
        m_settings.openFile(guide);
        return;
    }
    addLogLine(QStringLiteral("Руководства пользователя нет в папке программы (файл %1 не найден). Распакуйте "
                              "архив программы заново, целиком: руководство лежит в нём рядом с программой, в "
                              "файле %2")
                   .arg(QDir::toNativeSeparators(guide), kGuideFileName));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* keyEvent = static_cast<const QKeyEvent*>(event);
        if (watched == LogsMemo) {
            return LogsMemoKeyDown(keyEvent);
        }
        if (watched == UrlsMemo) {
            return UrlsMemoKeyDown(keyEvent);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TMainForm::hasBackgroundWork() const {
    return runIsAlive() || m_sroLoader->isLoading() || (IdHTTP1 && IdHTTP1->isLeased());
}

bool TMainForm::runIsAlive() const {
    return CurrentWorker != nullptr || (m_latestWorker != nullptr && m_latestWorker->isRunning());
}

QString TMainForm::urlsFilePath() const { return m_settings.programFolder + QStringLiteral("urls.txt"); }

void TMainForm::FormShow() {
    if (!passesStartupChecks()) {
        m_startupRefused = true;
        m_settings.endProcess(0);
        return;
    }
    if (!IdHTTP1) {
        m_startupRefused = true;
        m_settings.showMessage(nullptr, applicationTitle(), failureBoxText(m_clientFailure), TMessageIcon::Error);
        m_settings.endProcess(EXIT_FAILURE);
        return;
    }
    LogsMemo->appendLine(QStringLiteral("Спасибо, что пользуетесь парсером от сервиса Brindlow!"));
    LogsMemo->appendLine(QString());
    loadAddressList();
}

bool TMainForm::passesStartupChecks() {
    const std::optional<QString> refusal = startupRefusal(m_settings.programFolder, m_settings.tlsLibraryFile);
    if (!refusal) {
        return true;
    }
    // The window has not appeared yet, so the box has no owner.
    m_settings.showMessage(nullptr, startupWarningCaption(), *refusal, TMessageIcon::None);
    return false;
}

void TMainForm::loadAddressList() {
    const QString path = urlsFilePath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    const TAddressFile file = readAddressFile(path);
    m_urlsEncoding = file.encoding;
    UrlsMemo->setPlainText(file.text);
}

void TMainForm::FormClose() { writeAddressFile(urlsFilePath(), UrlsMemo->toPlainText(), m_urlsEncoding); }

bool TMainForm::LogsMemoKeyDown(const QKeyEvent* event) {
    if (!isSelectAllKey(event)) {
        return false;
    }
    LogsMemo->selectAll();
    return true;
}

bool TMainForm::UrlsMemoKeyDown(const QKeyEvent* event) {
    if (!isSelectAllKey(event)) {
        return false;
    }
    UrlsMemo->selectAll();
    return true;
}

void TMainForm::OpenSiteButtonClick() { m_settings.openUrl(homePageAddress(m_settings.baseUrl)); }

void TMainForm::StartButtonClick() { startRun(TRunKind::Collection); }

void TMainForm::CheckStatusButtonClick() { startRun(TRunKind::StatusCheck); }

void TMainForm::startRun(TRunKind kind) {
    // A click before the worker's first report has disabled Start; and
    // without a client the window has refused to start.
    if (CurrentWorker || !IdHTTP1) {
        return;
    }
    if (!namesAnAddress(UrlsMemo->toPlainText())) {
        LogsMemo->appendLine(noAddressHint(m_settings.baseUrl));
        return;
    }
    std::unique_ptr<THttpClient::TLease> lease = IdHTTP1->tryAcquire();
    if (!lease) {
        addLogLine(m_sroLoader->isLoading() ? QStringLiteral("Дождитесь окончания загрузки ссылок на все СРО")
                             : QStringLiteral("Соединение с реестром ещё занято, попробуйте ещё раз"));
        return;
    }
    auto* worker = new TScraper(m_settings.programFolder, m_settings.baseUrl, kind);
    // A check reads the lists anew each time: there is nothing to continue.
    if (kind == TRunKind::Collection)
        worker->continuation = offerContinuation();
    worker->LogsMemo = LogsMemo;
    worker->UrlsMemo = UrlsMemo;
    worker->StartButton = StartButton;
    worker->CheckStatusButton = CheckStatusButton;
    worker->ProgressBar = ProgressBar;
    worker->StagesProgressBar = StagesProgressBar;
    worker->IntervalSpinEdit = IntervalSpinEdit;
    worker->HTTP = std::move(lease);
    if (m_settings.openResultsFile) {
        worker->openResultsFile = m_settings.openResultsFile;
    }
    connect(worker, &TScraper::runFinished, this, [this](const QStringList& watchAlerts) {
        CurrentWorker = nullptr;
        // After the report that brought it has returned: the worker is not
        // held while the box is open. Nobody is left to read it once the
        // window has closed.
        if (!watchAlerts.isEmpty() && !m_closedDuringRun.isValid()) {
            QMetaObject::invokeMethod(
                this, [this, watchAlerts] { showWatchAlerts(watchAlerts); }, Qt::QueuedConnection);
        }
    });
    CurrentWorker = worker;
    m_latestWorker = worker;
    worker->start();
}

// The newest collection over the same addresses, when it is not complete,
// is offered for continuing; a collection that cannot be read is started
// afresh, and the log says why.
std::optional<TContinuation> TMainForm::offerContinuation() {
    std::optional<TContinuation> offered;
    try {
        offered = TContinuation::offeredFor(m_settings.programFolder, addressLines(UrlsMemo->toPlainText()));
    } catch (const TFailure& failure) {
        addLogLine(QStringLiteral("Ошибка: ") + failure.message());
        return std::nullopt;
    }
    if (!offered || !m_settings.askQuestion)
        return std::nullopt;
    const QString question =
        QStringLiteral("Прошлый сбор по этим ссылкам не закончен: %1.\r\n\r\nПродолжить его? «Да»\u00A0— собрать "
                       "только недостающее, таблица будет по всему сбору; «Нет»\u00A0— начать сбор заново.")
            .arg(offered->description);
    // Enter continues: starting afresh would leave the collection's progress behind.
    if (!m_settings.askQuestion(this, applicationTitle(), question, TDefaultAnswer::Yes))
        return std::nullopt;
    return offered;
}

void TMainForm::PauseButtonClick() {
    if (!CurrentWorker) {
        return;
    }
    TRunControl& control = CurrentWorker->session().control();
    if (control.isPaused()) {
        control.resume();
        addLogLine(QStringLiteral("Отключаем паузу, продолжаем работу"));
    } else {
        control.pause();
        addLogLine(QStringLiteral("Включаем паузу"));
    }
}

void TMainForm::StopButtonClick() {
    if (!CurrentWorker) {
        return;
    }
    addLogLine(CurrentWorker->session().stop());
    ProgressBar->setValue(0);
    StagesProgressBar->setValue(0);
}

void TMainForm::Button1Click() {
    if (m_sroLoader->isLoading() || !IdHTTP1) {
        return;
    }
    std::unique_ptr<THttpClient::TLease> lease = IdHTTP1->tryAcquire();
    if (!lease) {
        addLogLine(QStringLiteral("Ссылки на все СРО можно загрузить, когда запуск закончится"));
        return;
    }
    m_sroLoader->start(std::move(lease));
}

// A watched organisation excluded from its SRO may no longer do the work:
// the user hears of it at once, not only in the table.
void TMainForm::showWatchAlerts(const QStringList& alerts) {
    m_settings.showMessage(this, applicationTitle(),
                           QStringLiteral("Организации из списка наблюдения (watch.txt), у которых сменился статус "
                                          "или которые выбыли из СРО:\r\n\r\n") +
                               alerts.join(QStringLiteral("\r\n")) +
                               QStringLiteral("\r\n\r\nПодробно\u00A0— на листе «Наблюдение» таблицы изменений."),
                           TMessageIcon::Warning);
}

void TMainForm::addLogLine(const QString& text) { LogsMemo->appendLine(stampedLogLine(text)); }

void TMainForm::showFailure(const QString& message) {
    m_settings.showMessage(this, applicationTitle(), failureBoxText(message), TMessageIcon::Error);
}

void TMainForm::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const TFailure& failure) {
        showFailure(failure.message());
    } catch (const std::exception& failure) {
        showFailure(QString::fromLocal8Bit(failure.what()));
    }
}
