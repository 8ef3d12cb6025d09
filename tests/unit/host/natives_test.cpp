#include "host/natives.h"

#include <gtest/gtest.h>

#include "sim/game/native_hashes.h"
#include "support/plugin_fixture.h"

namespace rakoda {
namespace {

using test::PluginFixture;

constexpr std::uint64_t kHash = 0x1234;

class Natives : public PluginFixture {
  protected:
    // A native that reports `count` result slots holding `results`.
    void answer(std::uint64_t hash, std::uint32_t count, std::uint64_t r0, std::uint64_t r1 = 0) {
        // Registering again for the same hash replaces the earlier answer, which the tests rely
        // on. The values are captured by copy because the handler runs after answer() has
        // returned.
        host().on_native(hash, [=](vornsim::abi::NativeCallFrame& f) {
            f.result_count = count;
            f.results[0] = r0;
            f.results[1] = r1;
            return 0;
        });
    }
};

TEST_F(Natives, ResultsAreReadOnlyFromTheReportedCounts) {
    answer(kHash, 1, 5, 6);
    // A reference needs two slots. With one reported the call still counts as ok, but the value is
    // none, even though the second slot holds 6.
    EXPECT_TRUE(call_native_ref(kHash).ok);
    EXPECT_TRUE(call_native_ref(kHash).value.is_none());
    answer(kHash, 2, 5, 6);
    EXPECT_EQ(call_native_ref(kHash).value, (EntityRef{5, 6}));
    // With a count of 0 the 9 in the first slot must be ignored, giving 0 and false.
    answer(kHash, 0, 9);
    EXPECT_EQ(call_native_int32(kHash, {}).value, 0);
    EXPECT_FALSE(call_native_bool(kHash).value);
}

TEST_F(Natives, OnlyTheLowThirtyTwoBitsCount) {
    // Only bit 32 is set here, so the low half is 0 and the answer is false.
    answer(kHash, 1, 0x100000000ull);
    EXPECT_FALSE(call_native_bool(kHash, EntityRef{1, 2}).value);
    answer(kHash, 1, 0xffffffff00000001ull);
    EXPECT_TRUE(call_native_bool(kHash).value);
    // The low half is 0xffffffff, which is -1 as a signed 32-bit number.
    answer(kHash, 1, 0xaaaaaaaaffffffffull);
    EXPECT_EQ(call_native_int32(kHash, {}).value, -1);
}

TEST_F(Natives, FailuresGiveTheEmptyValue) {
    host().on_native(kHash, [](vornsim::abi::NativeCallFrame& f) {
        f.result_count = 2;
        f.results[0] = 1;
        f.results[1] = 1;
        // A nonzero return marks the call as failed, so the two filled slots must not leak into
        // the value.
        return 3;
    });
    const NativeResult<EntityRef> failed = call_native_ref(kHash);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.value.is_none());
    EXPECT_FALSE(call_native_void(0x9999, {}));  // nobody handles it: the host answers nonzero
}

TEST_F(Natives, AbsentCapabilityNeverReachesTheHost) {
    answer(kHash, 1, 1);
    host().config().natives_value = 0;  // answers 0 but reports the capability absent
    EXPECT_FALSE(call_native_bool(kHash).ok);
    EXPECT_EQ(host().native_calls(kHash), 0u);
    host().config().natives_value = 1;
    EXPECT_TRUE(call_native_bool(kHash).ok);
    EXPECT_EQ(host().native_calls(kHash), 1u);
    // Asked before every call, never cached.
    const std::size_t queries = host().count_capability_queries("natives");
    // The capability was found present just above, so a cached answer would leave the query count
    // unchanged.
    call_native_bool(kHash);
    EXPECT_EQ(host().count_capability_queries("natives"), queries + 1);
}

TEST_F(Natives, ArgumentSlotsOfTheLookups) {
    answer(vornsim::native_hash::kCharacterVehicle, 2, 7, 8);
    EXPECT_EQ(character_vehicle_ref(EntityRef{0xa, 0xb}), (EntityRef{7, 8}));
    const vornsim::abi::NativeCallFrame& frame = host().last_frame();
    EXPECT_EQ(frame.frame_size, 304u);
    ASSERT_EQ(frame.argument_count, 3u);
    EXPECT_EQ(frame.arguments[0], 0xau);
    // A reference takes two argument slots, one for each half, and the lookup adds a third holding
    // 0.
    EXPECT_EQ(frame.arguments[1], 0xbu);
    EXPECT_EQ(frame.arguments[2], 0u);
    // The handler would still answer {7, 8}, so none here shows that an empty character yields no
    // vehicle whatever the host says.
    EXPECT_TRUE(character_vehicle_ref(EntityRef{}).is_none());
}

TEST_F(Natives, PlayerCharacterFallsBackForPlayerZeroOnly) {
    answer(vornsim::native_hash::kPlayerIndexCharacter, 1, 3);  // too few slots: none
    answer(vornsim::native_hash::kPlayerCharacter, 2, 4, 5);
    // The index lookup reports one slot and so gives none, and player 0 gets its reference from
    // the second native.
    EXPECT_EQ(player_character_ref(0), (EntityRef{4, 5}));
    EXPECT_EQ(host().recent_frames().front().argument_count, 1u);
    EXPECT_TRUE(player_character_ref(1).is_none());
    // Once the index lookup gives a full reference it wins over the other native's {4, 5}.
    answer(vornsim::native_hash::kPlayerIndexCharacter, 2, 1, 2);
    EXPECT_EQ(player_character_ref(0), (EntityRef{1, 2}));
}

}  // namespace
}  // namespace rakoda
