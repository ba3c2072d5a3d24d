/*
 * Owns the screen-position rules: a one-second timer reapplies every enabled WindowPlacement, and
 * the tree node shows how many were applied and counts the ticks. start() loads the rules from the
 * JSON store and only then starts the timer; stop() halts the timer but keeps the rules. load(),
 * save() and removeRule() keep the rule map and the store in step. The node's actions go to an
 * editor opener installed from outside, and instance() returns the object constructed last.
 */
#include "service/ui/ScreenPos.h"

#include "common/AppPaths.h"
#include "common/Logger.h"
#include "service/core/TreeNode.h"
#include "service/ui/WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Each constructor sets this, and only that same object's destructor clears it, so a later
// instance replaces an earlier one.
ScreenPos *current = nullptr;
// Static, so an opener installed before any ScreenPos exists still serves the node of whichever
// instance is created.
ScreenPos::EditorOpener editorOpener = nullptr;
QString storePath()
{
    return AppPaths::configurationsDir() + QStringLiteral("/ScreenPos/ScreenPos.json");
}

} // namespace

ScreenPos *ScreenPos::instance()
{
    return current;
}

ScreenPos::ScreenPos(const QString &parentName, TreeNode *parentNode, QObject *parent)
    : QObject(parent),
      m_path(parentName + QStringLiteral("/ScreenPos")),
      m_logger(Logger::instance()),
      m_timer(new QTimer(this))
{
    m_store.fileName = storePath();
    // The store's folder is created up front so that the first save has somewhere to write.
    QDir().mkpath(QFileInfo(m_store.fileName).path());
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ScreenPos::slotTimeout);
    m_node = new TreeNode(parentNode, this);
    m_node->setIcon(QStringLiteral("://FeatherIcons/layers.svg"));
    m_node->setItem(QStringLiteral("Screen Position"));
    m_node->configFlag = 1;
    m_node->editFlag = 1;
    m_node->infoFlag = 1;
    m_node->lockFlag = 0;
    connect(m_node, &TreeNode::signalAction, this, &ScreenPos::slotAction);
    m_logger->writeTrace("%s, create.", qUtf8Printable(m_path));
    current = this;
}

ScreenPos::~ScreenPos()
{
    m_timer->stop();
    clearRules();
    delete m_node;
    if (current == this)
        current = nullptr;
    m_logger->writeTrace("%s, destroy.", qUtf8Printable(m_path));
}

void ScreenPos::start()
{
    m_logger->writeInfo("%s, start.", qUtf8Printable(m_path));
    // The rules are loaded before the timer starts, so the first tick already sees them.
    load();
    m_timer->start();
}

void ScreenPos::stop()
{
    m_timer->stop();
    m_logger->writeInfo("%s, stop.", qUtf8Printable(m_path));
}

void ScreenPos::clearRules()
{
    qDeleteAll(m_rules);
    m_rules.clear();
}

bool ScreenPos::load()
{
    // The rules are dropped first, so a failed load leaves none rather than a stale set.
    clearRules();
    if (!m_store.load()) {
        // A store that exists but cannot be read stays as it is (a later save
        // moves it aside first); the component runs with no rules.
        if (QFileInfo::exists(m_store.fileName))
            m_logger->writeWarning("%s, rules not loaded from %s: %s.", qUtf8Printable(m_path),
                                   qUtf8Printable(m_store.fileName), qUtf8Printable(m_store.errorString()));
        return false;
    }
    for (const QString &key : m_store.keys()) {
        const QJsonDocument document = QJsonDocument::fromJson(m_store.getValue(key).toUtf8());
        // An entry that is not a non-empty JSON object is removed from the store, but the store is
        // not saved here.
        if (!document.isObject() || document.object().isEmpty()) {
            m_store.remove(key);
            continue;
        }
        auto *rule = new WindowPlacement(WindowPlacement::fromJson(document.object()));
        rule->apply(true);
        // The rule is keyed by the name inside its JSON, not by the store key; when two entries
        // carry the same name, the one read later deletes and replaces the earlier rule.
        delete m_rules.value(rule->name);
        m_rules.insert(rule->name, rule);
    }
    return true;
}

bool ScreenPos::save()
{
    for (const WindowPlacement *rule : std::as_const(m_rules))
        m_store.setValue(rule->name, QString::fromUtf8(QJsonDocument(rule->toJson()).toJson(QJsonDocument::Indented)));
    return m_store.save();
}

bool ScreenPos::removeRule(const QString &name)
{
    if (!m_store.load())
        return false;
    m_store.remove(name);
    if (!m_store.save())
        return false;
    // take() yields null for an unknown name, and deleting null does nothing, so a name with no
    // rule still returns true once the save works.
    delete m_rules.take(name);
    return true;
}

void ScreenPos::setEditorOpener(EditorOpener opener)
{
    editorOpener = opener;
}

void ScreenPos::slotAction(quint8 action)
{
    // With no opener installed, the node's actions do nothing.
    if (editorOpener)
        editorOpener(action);
}

void ScreenPos::slotTimeout()
{
    // With no rules, the node keeps the counts from the last tick that had rules.
    if (m_rules.isEmpty())
        return;
    // Recounted on every tick: with three rules of which two are enabled, the node shows 2 and its
    // tick counter goes up by one.
    m_enabledCount = 0;
    for (WindowPlacement *rule : std::as_const(m_rules)) {
        if (!rule->enabled)
            continue;
        ++m_enabledCount;
        rule->apply(false);
    }
    m_node->setRxTx(m_enabledCount);
    m_node->setIO(++m_ticks);
}
