// vorn-sim's own reports over pages a scenario protects or unmaps under a wheel: the geometry
// and wheel printouts, the ride recorder and the drawing say what they cannot read instead of
// faulting vorn-sim, and read again once the page is back.

#include <gtest/gtest.h>

#include <string>

#include "scenario.h"
#include "support/scenario_play.h"
#include "support/scratch_directory.h"

namespace {

using rakoda::test::play_scenario;
using rakoda::test::read_file;
using rakoda::test::ScratchDirectory;

constexpr const char* kGeometryUnread = "front left  cannot be read\n";
constexpr const char* kSizesUnread = "wheel 0: cannot be read\n";

struct Part {
    const char* name;
    bool sizes_unread;  // the wheel's sizes lie on the page too
};

// Each part as its own page under the first wheel; `wheel:0+0x1000` holds its pose index and
// its sizes.
constexpr Part kParts[] = {
    {"wheel:0", false}, {"pose:0", false}, {"suspension:0", false}, {"wheel:0+0x1000", true}};

TEST(VornSimProtectedParts, ReportsSayWhatTheyCannotReadAndReadAgainOnceThePageIsBack) {
    const ScratchDirectory temp;
    for (const Part& part : kParts) {
        SCOPED_TRACE(part.name);
        const std::string plot = (temp.path() / "ride.svg").string();
        const std::string protect = std::string("protect car ") + part.name;
        const std::string look = "wait 0.1\nprint geometry car\nprint wheels car\n";
        const std::string printed =
            play_scenario("vehicle car\nenter car\nwait 0.1\n" + protect + " none\n" + look +
                          "print loftra car\nplot car " + plot + "\n" + protect + " read-write\n" +
                          look + "plot car " + plot + "\n");
        const std::size_t shut = printed.find(" none\n");
        const std::size_t back = printed.find(" read-write\n");
        ASSERT_NE(shut, std::string::npos) << printed;
        ASSERT_NE(back, std::string::npos) << printed;
        const std::string while_shut = printed.substr(shut, back - shut);
        const std::string after = printed.substr(back);

        EXPECT_NE(while_shut.find(kGeometryUnread), std::string::npos) << printed;
        EXPECT_NE(while_shut.find("front right x +0.7800 m"), std::string::npos) << printed;
        EXPECT_EQ(while_shut.find(kSizesUnread) != std::string::npos, part.sizes_unread) << printed;
        EXPECT_NE(while_shut.find("ride height cannot be read"), std::string::npos) << printed;
        // 6 ticks recorded before, 6 left out after the page went.
        EXPECT_NE(while_shut.find("plot of car (6 ticks, and 6 left out where its wheels could "
                                  "not be read)"),
                  std::string::npos)
            << printed;

        EXPECT_EQ(after.find("cannot be read"), std::string::npos) << printed;
        EXPECT_NE(after.find("front left  x -0.7800 m"), std::string::npos) << printed;
        EXPECT_NE(after.find("plot of car (6 ticks) written"), std::string::npos) << printed;
        EXPECT_NE(read_file(plot).find("<polyline"), std::string::npos);
    }
}

TEST(VornSimProtectedParts, RefusesWhatItCannotDoOnAnUnreadablePage) {
    const ScratchDirectory temp;
    const std::string draw = "draw car " + (temp.path() / "stance.svg").string() + "\n";
    // A drawing of a wheel it cannot see, and the pose of a wheel whose pose index is gone.
    for (const std::string& steps :
         {"protect car wheel:0 none\n" + draw, "unmap car suspension:0\n" + draw,
          std::string("protect car wheel:0+0x1000 none\nprotect car pose:0 read-only\n")}) {
        try {
            play_scenario("vehicle car\n" + steps);
            ADD_FAILURE() << "played: " << steps;
        } catch (const vornsim::ScenarioError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind("scenario line 3: ", 0), 0u) << message;
            EXPECT_NE(message.find("cannot be read"), std::string::npos) << message;
        }
    }
}

}  // namespace
