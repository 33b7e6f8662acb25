/*
 * Recreates the fixture before each test and drops the window before the fixture.
 */
#include "tool_window_test.h"

namespace orva::guitest {

void ToolWindowTestBase::init() {
    m_fixture = std::make_unique<SuiteFixture>();
    make_fixtures();
}

void ToolWindowTestBase::cleanup() {
    m_host.reset();
    m_fixture.reset();
}

}  // namespace orva::guitest
