#pragma once

#include "service/devices/DevDriver.h"
#include "service/devices/DevEval.h"

#include <QMutex>
#include <QPointer>

#include <atomic>
#include <memory>

class TestBoardEval : public DevEval
{
    Q_OBJECT
public:
    void loadScripts() override
    {
        loadConfig();
        loadEventScript(scriptText(EventScriptKey));
    }
};

// A model driver as every model writes one, for the framework's tests: presence,
// pack test, the four settings blocks of the bezel layout (local 21, remote 23,
// device information 25, tag 26), then a running step that reads the local
// block. Registered as model 6 (display bezel) by the tests.
class TestBoardDriver : public DevDriver
{
    Q_OBJECT
public:
    static constexpr const char *Name = "TestBoard v1.00";

    TestBoardDriver(TreeNode *node, const PackInfo *identity);
    ~TestBoardDriver() override;

    int poll(DevMultiComm *comm) override;

    static DevDriver *make(TreeNode *node, const PackInfo *identity) { return new TestBoardDriver(node, identity); }

    // What the tests look at from their own thread.
    static std::atomic<int> live;
    static std::shared_ptr<DevJobQueue> lastQueue();
    static QString lastSerial();
    // Only for jobs, which run on the board's own thread while it lives.
    static TestBoardDriver *lastDriver();
    TestBoardEval *eval() const { return m_eval; }

private:
    TestBoardEval *m_eval;
    int m_state = 1;
    char m_local[28] = {};
    char m_remote[7] = {};
    char m_info[36] = {};
    char m_tag[58] = {};

    static QMutex s_mutex;
    static std::weak_ptr<DevJobQueue> s_lastQueue;
    static QString s_lastSerial;
    static TestBoardDriver *s_lastDriver;
};
