// The trigger file's text as a configuration: defaults, flags by substring, valued keys only
// where no letter or digit precedes them, the shot list, the tuning keys, and hostile text.

#include "autotest/autotest_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Parsed {
    autotest::Config c;
    drone::Tuning t;
};

Parsed parse(const std::string& text) {
    Parsed p;
    autotest::parse(text.data(), static_cast<unsigned>(text.size()), p.c, p.t);
    return p;
}

TEST(AutotestConfig, AnEmptyFileIsATwentySecondHover) {
    const Parsed p = parse("");
    EXPECT_EQ(p.c.secs, 20.0f);
    EXPECT_EQ(p.c.height, 0.7f);
    EXPECT_FALSE(p.c.hover || p.c.still || p.c.perch || p.c.at_valid);
    EXPECT_EQ(p.c.shot_count, 0u);
    EXPECT_EQ(p.c.weather, -2);
    EXPECT_EQ(p.c.time, -1);
    EXPECT_EQ(p.c.endact, 0);
    EXPECT_EQ(p.t.ending, -1);
    EXPECT_EQ(p.t.then, -1);
    EXPECT_EQ(p.t.view, 0);
    EXPECT_TRUE(p.t.osd);
}

TEST(AutotestConfig, KeysAndTheirValues) {
    const Parsed p = parse("secs=12 pitch=0.3 cruise=9 yaw=6 yawdur=2 height=1.5 car=8\n"
                           "time=27 weather=5 wanted=3 endact=f endwait=2.5 model=0 boom\n"
                           "fov=95 near=0.05 osd=0 cutscene dur=4 then=nothing view=los");
    EXPECT_EQ(p.c.secs, 12.0f);
    EXPECT_EQ(p.c.pitch, 0.3f);
    EXPECT_EQ(p.c.cruise, 9.0f);
    EXPECT_EQ(p.c.yaw, 6.0f);
    EXPECT_EQ(p.c.yawdur, 2.0f);
    EXPECT_EQ(p.c.height, 1.5f);
    EXPECT_EQ(p.c.car, 8.0f);
    EXPECT_EQ(p.c.time, 27);
    EXPECT_EQ(p.c.weather, 5);
    EXPECT_EQ(p.c.wanted, 3);
    EXPECT_EQ(p.c.endact, '7') << "f is stored as 7";
    EXPECT_EQ(p.c.endwait, 2.5f);
    EXPECT_TRUE(p.c.boom);
    EXPECT_EQ(p.t.fov, 95.0f);
    EXPECT_EQ(p.t.near_clip, 0.05f);
    EXPECT_FALSE(p.t.osd);
    EXPECT_EQ(p.t.ending, 1);
    EXPECT_EQ(p.t.dur, 4.0f) << "dur= found on its own, not inside yawdur=";
    EXPECT_EQ(p.t.then, 2);
    EXPECT_EQ(p.t.view, 2);
}

TEST(AutotestConfig, AValuedKeyInsideAnotherCountsOnlyOnItsOwn) {
    const Parsed inside = parse("yawdur=3 perchat=4");
    EXPECT_EQ(inside.t.dur, -1.0f) << "no dur= of its own";
    EXPECT_FALSE(inside.c.at_valid) << "at= inside perchat=";
    EXPECT_EQ(inside.c.perchat, 4.0f);
    EXPECT_TRUE(inside.c.perch) << "a flag is any occurrence";
    EXPECT_TRUE(inside.c.still) << "the perch test flies no programme";
    const Parsed both = parse("perchat=4 at=1,2,3,90 yawdur=3 dur=7");
    ASSERT_TRUE(both.c.at_valid);
    EXPECT_EQ(both.c.at[3], 90.0f);
    EXPECT_EQ(both.t.dur, 7.0f);
    EXPECT_FALSE(parse("at=1,2,3").c.at_valid) << "all four or none";
}

TEST(AutotestConfig, ShotsAreAListJoinedByCommas) {
    const Parsed three = parse("shots=3,6,9");
    ASSERT_EQ(three.c.shot_count, 3u);
    EXPECT_EQ(three.c.shots[2], 9.0f);
    EXPECT_EQ(parse("shots=3 ,6,9").c.shot_count, 1u) << "a blank before the comma ends it";
    EXPECT_EQ(parse("shots=x").c.shot_count, 0u);
    const Parsed odd = parse("shots=5,1,1");
    ASSERT_EQ(odd.c.shot_count, 3u) << "kept in the order given";
    EXPECT_EQ(odd.c.shots[0], 5.0f);
}

TEST(AutotestConfig, HostileText) {
    // Beyond 511 bytes nothing counts, also a key that begins before the limit.
    std::string long_text(508, ' '); // the key itself crosses the limit
    long_text += "secs=42";
    EXPECT_EQ(parse(long_text).c.secs, 20.0f);
    std::string cut(501, ' ');
    cut += "secs=123456"; // the limit falls inside the number
    EXPECT_EQ(parse(cut).c.secs, 12345.0f);
    // Not finite: refused, the default stays and the key is named.
    const Parsed nan = parse("secs=nan height=inf pitch=-inf at=1,2,nan,4");
    EXPECT_EQ(nan.c.secs, 20.0f);
    EXPECT_EQ(nan.c.height, 0.7f);
    EXPECT_EQ(nan.c.pitch, 0.5f);
    EXPECT_FALSE(nan.c.at_valid);
    EXPECT_EQ(std::string(nan.c.refused), "secs= height= pitch= at=");
    // A NUL byte ends the text; UTF-16 finds no key; binary bytes are harmless.
    const std::string nul("hover\0secs=5", 12);
    EXPECT_TRUE(parse(nul).c.hover);
    EXPECT_EQ(parse(nul).c.secs, 20.0f);
    const std::string utf16("s\0e\0c\0s\0=\0"
                            "5\0",
                            12);
    EXPECT_EQ(parse(utf16).c.secs, 20.0f);
    const std::string binary("\xff\xfe\x01secs=3\x80\x90", 11);
    EXPECT_EQ(parse(binary).c.secs, 3.0f);
    EXPECT_EQ(parse("wanted=99999999999").c.wanted, 1000000) << "held within an int";
    EXPECT_EQ(parse("secs=-5").c.secs, -5.0f) << "a run that is over at once";
}

} // namespace
