#include <gtest/gtest.h>

#include <QCoreApplication>

// The run tests need a Qt application object: signals emitted by the
// simulation thread reach receivers in this thread through its event queue.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
