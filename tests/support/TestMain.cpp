// The main of the test programs: the program's texts in Italian (support/TestMessages.h).
#include <gtest/gtest.h>

#include "support/TestMessages.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    agendix::test::UseItalianMessages();
    return RUN_ALL_TESTS();
}
