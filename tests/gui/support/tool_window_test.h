#pragma once
// The set-up every tool window test shares: before each test function a clean suite state with
// scripted prompts (m_fixture) and the test's own files written into its folder (make_fixtures);
// after it the tool's window and the suite state go, in that order. The folder (m_dir) lasts the
// whole run, so files written once serve every test function.

#include <QObject>
#include <QSize>
#include <QTemporaryDir>
#include <memory>

#include "gui_fixtures.h"

namespace orva::guitest {

class ToolWindowTestBase : public QObject {
    Q_OBJECT

protected:
    // Writes the files the test functions read into m_dir; a QVERIFY failing here fails the test
    // function about to run.
    virtual void make_fixtures() {}

    std::unique_ptr<SuiteFixture> m_fixture;
    ToolHost m_host;
    QTemporaryDir m_dir;

private slots:
    void init();
    void cleanup();
};

// A test of the window of `Tool`, opened by open_tool() in a window of the size given here (the
// tool's own size when not valid).
template <class Tool>
class ToolWindowTest : public ToolWindowTestBase {
protected:
    explicit ToolWindowTest(QSize size = {}) : m_size(size) {}

    Tool* open_tool() { return m_host.open<Tool>(m_size); }

private:
    QSize m_size;
};

}  // namespace orva::guitest
