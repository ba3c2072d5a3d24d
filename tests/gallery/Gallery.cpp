// The gallery program: gallery OUTPUT_FOLDER. Renders every registered window
// into OUTPUT_FOLDER and exits with 1 when any of them failed.
#include "gallery/Gallery.h"

#include "plugin/simconnect/SimRig.h"
#include "support/BoardTestSupport.h"

#include "common/Config.h"
#include "common/Logger.h"
#include "resources/FontSubstitutes.h"
#include "service/boards/BoardModels.h"
#include "service/core/TreeNode.h"
#include "service/devices/DevBoardHandle.h"
#include "service/ui/FrmPrincipal.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QResource>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>

namespace {

// A function-local static, so registrations made from other files' static initializers find the
// registry already constructed. The map is ordered, so main runs the windows sorted by name.
std::map<QString, GalleryWindow> &windows()
{
    static std::map<QString, GalleryWindow> registry;
    return registry;
}

// The cells of the first row whose item text starts with the given text.
QStringList rowCells(const QStandardItemModel *model, const QString &item, const QModelIndex &parent = QModelIndex())
{
    // Depth-first: each row is tested, then its children, before its next sibling, and the first
    // match in that order wins. The list is empty when nothing matches, for example before the
    // Ondrel row exists.
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex first = model->index(r, 0, parent);
        if (first.data().toString().startsWith(item)) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(parent); ++c)
                cells << model->index(r, c, parent).data().toString();
            return cells;
        }
        // Recurses with the row's first-column index as the parent, which reaches its child rows.
        const QStringList below = rowCells(model, item, first);
        if (!below.isEmpty())
            return below;
    }
    return {};
}

// The service as a user runs it, on a private copy of the built tree.
struct Service
{
    SimRig rig;
    ChildProcess board;
    std::unique_ptr<FrmPrincipal> window;
    // Set before the first start attempt, so a start that failed is not tried again on later
    // calls.
    bool started = false;
};

// Created by prepareTree and destroyed at the end of main.
std::unique_ptr<Service> service;

// Settings, log, icons and fonts of the private tree, before any window is built.
bool prepareTree()
{
    service = std::make_unique<Service>();
    if (!service->rig.tree.isValid())
        return false;
    // The binary folder of the private copy becomes the current directory, so the relative ../data
    // and ../resources paths below resolve inside that copy.
    QDir::setCurrent(service->rig.tree.binDir());
    Logger *log = Logger::instance();
    log->fileName = QStringLiteral("../data/log/VeService.log");
    log->level = Logger::All;
    Config::instance()->fileName = QStringLiteral("../data/config/VeService.ini");
    // If either resource pack fails to register, the tree counts as not prepared.
    for (const char *pack : {"../resources/FeatherIcons.rcc", "../resources/Fonts.rcc"})
        if (!QResource::registerResource(QLatin1String(pack)))
            return false;
    // Registers every .ttf under the resource root, including the fonts from the pack just loaded.
    QDirIterator fonts(QStringLiteral(":"), {QStringLiteral("*.ttf")}, QDir::Files, QDirIterator::Subdirectories);
    while (fonts.hasNext())
        QFontDatabase::addApplicationFont(fonts.next());
    FontSubstitutes::install();
    return true;
}

} // namespace

bool registerGalleryWindow(const char *name, GalleryWindow window)
{
    // A duplicate name replaces the earlier entry. It returns true so the macro can use the call
    // to initialise a static bool.
    windows()[QString::fromLatin1(name)] = window;
    return true;
}

QString GalleryShots::ondrelSerial()
{
    // The same serial is passed to the board emulator, so shots can recognise the board by it.
    return QStringLiteral("01-05-42001");
}

void GalleryShots::fail(const QString &why)
{
    std::fprintf(stderr, "gallery: FAIL %s\n", qUtf8Printable(why));
    // The failure count decides main's exit code.
    ++m_failures;
}

bool GalleryShots::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return SimRigTools::waitFor(condition, timeoutMs);
}

bool GalleryShots::shoot(QWidget *widget, const QString &name)
{
    if (!widget) {
        fail(name + QStringLiteral(": no window"));
        return false;
    }
    widget->show();
    // If the window is never reported as exposed, it is at least polished, so the style is applied
    // before grabbing.
    if (!QTest::qWaitForWindowExposed(widget))
        widget->ensurePolished();
    QTest::qWait(50); // queued layout and paint requests
    const QImage image = widget->grab().toImage();
    const QString file = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // An image smaller than 2×2 pixels counts as nothing rendered, the same as one that could not
    // be saved.
    if (image.isNull() || image.width() < 2 || image.height() < 2 || !image.save(file)) {
        fail(name + QStringLiteral(": nothing rendered or not written"));
        return false;
    }
    ++m_pictures;
    std::printf("gallery: %s\n", qUtf8Printable(file));
    return true;
}

bool GalleryShots::shootTabs(QWidget *window, QTabWidget *tabs, const QString &name, bool numbered)
{
    if (!tabs) {
        fail(name + QStringLiteral(": no tabs"));
        return false;
    }
    bool ok = true;
    const int before = tabs->currentIndex();
    for (int i = 0; i < tabs->count(); ++i) {
        QString tab = tabs->widget(i)->objectName();
        if (tab.startsWith(QLatin1String("tab")))
            tab = tab.mid(3);
        tab = tab.toLower();
        tabs->setCurrentIndex(i);
        const QString file = numbered ? QStringLiteral("%1-%2-%3").arg(name).arg(i + 1).arg(tab)
                                      : QStringLiteral("%1-%2").arg(name, tab);
        // shoot comes first, so every tab is still shot after an earlier one failed.
        ok = shoot(window, file) && ok;
    }
    // Puts back the tab that was current, so later shots of the same window are not affected.
    tabs->setCurrentIndex(before);
    return ok;
}

namespace {

// The same depth-first search as rowCells, but it answers the TreeNode pointer stored under
// Qt::UserRole + 1 of the matching row's first column.
TreeNode *rowNode(const QStandardItemModel *model, const QString &item, const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex first = model->index(r, 0, parent);
        if (first.data().toString().startsWith(item))
            return static_cast<TreeNode *>(first.data(Qt::UserRole + 1).value<void *>());
        if (TreeNode *below = rowNode(model, item, first))
            return below;
    }
    return nullptr;
}

} // namespace

DevBoardHandle *GalleryShots::boardHandle(const QString &row)
{
    FrmPrincipal *main = mainWindow();
    if (!main)
        return nullptr;
    DevBoardHandle *handle = nullptr;
    waitFor([&] {
        // The row is looked up afresh on each poll, since it only appears once the board attaches.
        handle = DevBoardHandle::of(rowNode(main->model(), row));
        return handle && handle->isOpen();
    });
    // Checks again after the wait, because a timed-out wait leaves the last handle found, which
    // may be null or closed.
    return handle && handle->isOpen() ? handle : nullptr;
}

FrmPrincipal *GalleryShots::mainWindow()
{
    // Only the first call starts the service. Later calls return the window, or null when the
    // start failed before it was built.
    if (service->window || service->started)
        return service->window.get();
    service->started = true;
    SimRig &rig = service->rig;
    if (!rig.startSimulator() || !rig.startPlugin()) {
        fail(QStringLiteral("the simulator stand-in or the plug-in did not start"));
        return nullptr;
    }
    const quint16 boardPort = SimRigTools::freePort();
    Config *config = Config::instance();
    // The settings are written before the window is built. The board emulator below is told to use
    // the same boardPort.
    config->setInt(QStringLiteral("NetTcpVarClient.HostPort"), rig.port);
    config->setInt(QStringLiteral("DevServerNetTcp.BindPort"), boardPort);
    config->setString(QStringLiteral("DevServerNetTcp.BindAddress"), QStringLiteral("127.0.0.1"));
    config->setInt(QStringLiteral("DevServerNetUdp.BindPort"), BoardTest::freeUdpPorts(2));
    config->setString(QStringLiteral("DevServerNetUdp.BindAddress"), QStringLiteral("127.0.0.1"));
    registerBoardModels();
    service->window = std::make_unique<FrmPrincipal>();
    service->window->resize(1024, 768);

    // Points the emulator's temporary directory into the private copy.
    service->board.setEnv(QStringLiteral("TMPDIR"), rig.tree.root());
    if (!service->board.start(rig.tree.program(QStringLiteral("boardemu")),
                              {QStringLiteral("--model"), QStringLiteral("ondrel"), QStringLiteral("--serial"),
                               ondrelSerial(), QStringLiteral("--port"), QString::number(boardPort),
                               QStringLiteral("--control"), QStringLiteral("0"), QStringLiteral("--no-stdin")})) {
        fail(QStringLiteral("the board emulator did not start"));
        // A board that failed to start still leaves a usable window. The failure is already
        // recorded.
        return service->window.get();
    }
    // Shown once the board and the link report a state, and the simulator's
    // identity has been read.
    const QStandardItemModel *model = service->window->model();
    // value() on an empty list gives an empty string, so this also waits for the row itself to
    // appear.
    const bool board = waitFor([model] { return !rowCells(model, QStringLiteral("Ondrel")).value(TreeColumnState).isEmpty(); });
    const bool linked = waitFor([model] {
        // Each poll calls slotUpdateClock before the link's state and the identity text are read.
        service->window->slotUpdateClock();
        return rowCells(model, QStringLiteral("Plugin TCP Client")).value(TreeColumnState) == QLatin1String("On")
               && service->window->identityText().contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
    });
    if (!board || !linked)
        fail(QStringLiteral("main window: %1").arg(board ? QStringLiteral("the plug-in did not link")
                                                         : QStringLiteral("the board did not appear")));
    return service->window.get();
}

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        // Exit code 2 for a wrong call, apart from 1 for failed windows.
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing waits for a person, no serial port of the machine is probed, and
    // the fixed waits of the link are short.
    qputenv("VE_TEST_MSGBOX", "auto");
    qputenv("VE_TEST_SERIAL_PORTS", "");
    qputenv("VE_TEST_FAST", "1");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (qEnvironmentVariableIsEmpty("VE_BUILD_DIR"))
        qputenv("VE_BUILD_DIR", QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/..")));

    // Made absolute here because prepareTree changes the current directory, and shoot builds file
    // paths from this folder afterwards.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    GalleryShots shots(folder);
    // A failure here skips every window, and the program exits with 1.
    if (!QDir().mkpath(folder)) {
        shots.fail(QStringLiteral("cannot make %1").arg(folder));
    } else if (!prepareTree()) {
        shots.fail(QStringLiteral("no private copy of the built tree (VE_BUILD_DIR)"));
    } else {
        for (const auto &[name, window] : windows()) {
            // Comparing failure counts before and after gives each window its own ok or FAILED
            // line.
            const int before = shots.failures();
            try {
                window(shots);
            } catch (const std::exception &e) {
                // An exception from one window becomes a failure, and the remaining windows still
                // run.
                shots.fail(name + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
            }
            std::printf("gallery: %s %s\n", qUtf8Printable(name), shots.failures() == before ? "ok" : "FAILED");
        }
    }
    if (service) {
        // The window is destroyed before the board emulator is terminated, and the service is
        // released last.
        service->window.reset();
        service->board.terminate();
    }
    service.reset();
    std::printf("gallery: %d pictures of %d windows in %s, %d failed\n", shots.pictures(), int(windows().size()),
                qUtf8Printable(folder), shots.failures());
    // 0 only when nothing failed.
    return shots.failures() == 0 ? 0 : 1;
}
