#include "WaitUntil.h"
#include "platform/network/QtNetworkPath.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvela::test {

namespace {

TEST(QtNetworkPath, ReportsThePathOnceAfterStartAndNothingAfterCancel) {
    QtNetworkPath path;
    int updates = 0;
    path.start([&](const NetworkPathStatus&) {
        ++updates;
        path.cancel();
    });
    EXPECT_EQ(updates, 0); // never from inside start()
    EXPECT_TRUE(pelnor::test::waitUntil([&] { return updates > 0; }));
    QCoreApplication::processEvents(); // a second update would be queued by now
    EXPECT_EQ(updates, 1);
}

} // namespace

} // namespace corvela::test
