/*
 * Checks that work given to a closed gate waits for open() and then runs in the order given, and
 * that a second open() neither repeats it nor signals again.
 */
#include "async/AfterFirstWindow.h"

#include "AsyncTestApp.h"

#include <QSignalSpy>

#include <string>

namespace corvela {
namespace {

using AfterFirstWindowTest = test::AsyncTest;

TEST_F(AfterFirstWindowTest, HeldWorkRunsInOrderOnceOpenedAndLaterWorkAtOnce) {
    AfterFirstWindow gate;
    QSignalSpy opened(&gate, &AfterFirstWindow::opened);
    // Each piece of work adds its own letter, so the string shows order and repeats alike.
    std::string ran;
    gate.run([&] { ran += 'a'; });
    gate.run([&] {
        ran += 'b';
        // Work given by held work, after the gate opened, runs inside it.
        gate.run([&] { ran += 'c'; });
    });
    EXPECT_EQ(ran, "");
    EXPECT_FALSE(gate.isOpen());

    gate.open();
    EXPECT_EQ(ran, "abc");
    EXPECT_TRUE(gate.isOpen());
    EXPECT_EQ(opened.count(), 1);

    gate.run([&] { ran += 'd'; });
    EXPECT_EQ(ran, "abcd");
    gate.open();
    EXPECT_EQ(ran, "abcd") << "held work runs once";
    EXPECT_EQ(opened.count(), 1);
}

} // namespace
} // namespace corvela
