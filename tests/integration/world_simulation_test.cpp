// One simulated world, many seeds: a seeded driver plays the game, the player and the menu
// against the plugin, injects faults that it later clears, and checks the plugin's promises
// after every step. A failure names the seed and the step and prints the steps that led there.
//
// Each seed draws the game too: its image's header position and, per vehicle, the widths, the
// built-in camber, toe, height offset and native height reference, the id bits, the model and
// where the objects lie.
//
// In every fourth seed each new vehicle finds Loftra presets on disk at the bounds of every range,
// and now and then a preset is applied and the ticks run at one frame rate or an irregular one
// for the move time: every glide of the tracked vehicle seen from its start that no world event,
// fault or command interrupts ends on its target, with "Loftra preset reached.", within its move
// time and one tick.
//
// Two promises it sets up itself: a basis the game turns behind the back of a binding is refused
// ("Wheel bind basis changed; geometry write refused") and left alone until the wheels are bound
// again; a clone the game ignores leaves a cylinder shared with the model, never to be resized.
//
// RAKODA_SIM_SEEDS=5000 runs more seeds, RAKODA_SIM_FIRST_SEED=6000 starts there;
// RAKODA_SIM_SEED=17 replays one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/stance_writer.h"
#include "host/entry_points.h"
#include "host/plugin_state.h"
#include "host/tick.h"
#include "loftra/loftra_commands.h"
#include "loftra/loftra_files.h"
#include "sim/game/sim_game.h"
#include "sim/game/sim_image.h"
#include "sim/game/sim_memory.h"
#include "sim/host/game_folder.h"
#include "sim/host/stand_in_host.h"
#include "sim/os/desktop.h"
#include "sim/os/short_reads.h"
#include "stance/parked_vehicle.h"
#include "stance/stance_command_ids.h"
#include "store/profile_directory.h"
#include "store/vehicle_key.h"
#include "support/design_geometry.h"
#include "support/host_table.h"

namespace rakoda {
namespace {

constexpr int kStepsPerSeed = 300;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

// A vehicle the driver made, with what the game built it as.
struct WorldVehicle {
    VehicleRef ref;
    vornsim::VehicleDesign design;
    vornsim::VehicleReport built;
    vornsim::WheelSizesReport built_sizes;
    bool wheels_resized = false;  // by the Mod Shop: its size, not the built one, is scaled
    // Per wheel, how far the basis the plugin holds as bound was turned by the game (about the
    // camber axis, degrees of the reported camber): its camber counts from there.
    std::array<double, 4> turned_deg{};
    // Turned behind the back of a binding made before: until the plugin binds the wheels again
    // the writer refuses, and the vehicle stays as it was then (`frozen`, `frozen_sizes`).
    std::optional<vornsim::VehicleReport> frozen;
    vornsim::WheelSizesReport frozen_sizes;
    std::array<bool, 4> turned_since_bind{};
};

// What the driver covered, over all seeds.
struct Coverage {
    std::uint64_t seeds = 0;
    std::uint64_t ticks = 0;
    std::uint64_t faults = 0;
    std::uint64_t geometry_checks = 0;  // wheels compared with the design after a quiet period
    std::uint64_t basis_refusals = 0;   // writes refused on a vehicle the game turned a basis of
    std::uint64_t basis_refusal_seeds = 0;
    std::uint64_t shared_refusals = 0;  // clones the game ignored, so the cylinder stayed shared
    std::uint64_t shared_refusal_seeds = 0;
    std::uint64_t glides_landed = 0;  // glides watched from their start to their target
    std::uint64_t chord_applies = 0;  // presets a pad chord started moving to
};

// The chords of the seeds that press them: LB + D-pad Up, LB + D-pad Down, RB + A.
constexpr PadChords kChords = {{{pad_button::kLeftShoulder, pad_button::kDpadUp},
                                {pad_button::kLeftShoulder, pad_button::kDpadDown},
                                {pad_button::kRightShoulder, pad_button::kA}}};

// A glide of the tracked vehicle, watched from the tick it began.
struct GlideWatch {
    std::uint64_t generation = 0;
    StanceWorkingValues start;
    StanceWorkingValues target;
    double duration = 0.0;
    double time = 0.0;  // motion time of the ticks so far
};

// A fault in force, and how many steps it has left.
struct ActiveFault {
    enum Kind { routine, short_read, read_only_page } kind = routine;
    std::uint64_t where = 0;
    int steps_left = 0;
};

class WorldRun {
  public:
    WorldRun(std::uint64_t seed, Coverage& coverage)
        : seed_(seed),
          rng_(seed),
          coverage_(coverage),
          bound_presets_(seed % 4 == 0),
          chord_pad_(bound_presets_ ? static_cast<int>(seed / 4 % kPadCount) : -1) {
        temp_ = vornsim::make_temp_directory("rakoda-sim");
        host_ = std::make_unique<vornsim::StandInHost>();
        // The PE header at the usual place, right after the DOS header, far in, or across the
        // header page's end.
        static const std::uint32_t kPeOffsets[] = {0x80, 0x40, 0x118, 0x400, 0xF00, 0xFF8};
        vornsim::SimGame::Options options;
        options.pe_offset = kPeOffsets[below(6)];
        game_ = std::make_unique<vornsim::SimGame>(*host_, options);
        // In a third of the games the radii setter moves the wheel's collision part elsewhere.
        game_->set_radii_setter_repoints_collision(below(3) == 0);
        PluginInfo info{};
        started_ = vorn_plugin_init(test::plugin_api(*host_), &info) == 0;
        state().plugin_directory = temp_ / "rakoda";
        state().profile_directory = resolve_profile_directory(temp_ / "rakoda" / "profiles");
        state().loftra_directory = temp_ / "rakoda" / "airlift";
        last_generation_ = state().generation();
        // In the seeds with presets a pad, at one index or another, applies them too.
        if (chord_pad_ >= 0) {
            state().pad_chords = kChords;
            vornsim::os::set_pad(static_cast<std::uint32_t>(chord_pad_), {true});
        }
    }
    ~WorldRun() {
        vorn_plugin_shutdown(test::plugin_api(*host_));
        vornsim::os::clear_short_reads();
        game_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(temp_, ignored);
    }
    WorldRun(const WorldRun&) = delete;
    WorldRun& operator=(const WorldRun&) = delete;

    // Plays the seed; stops at the first broken promise.
    void play() {
        if (!started_) return fail("the plugin did not start");
        ++coverage_.seeds;
        for (step_ = 0; step_ < kStepsPerSeed; ++step_) {
            act();
            check();
            if (failed_) return;
        }
        if (basis_refusals_ > 0) ++coverage_.basis_refusal_seeds;
        if (shared_refusals_ > 0) ++coverage_.shared_refusal_seeds;
        coverage_.basis_refusals += basis_refusals_;
        coverage_.shared_refusals += shared_refusals_;
    }

  private:
    static PluginState& state() { return plugin_state(); }

    std::uint64_t below(std::uint64_t n) { return rng_() % n; }
    bool chance(std::uint64_t percent) { return below(100) < percent; }

    void note(const std::string& what) {
        history_.push_back("step " + std::to_string(step_) + ": " + what);
    }
    void fail(const std::string& what) {
        if (failed_) return;
        failed_ = true;
        std::ostringstream out;
        out << "seed " << seed_ << ", step " << step_ << ": " << what
            << "\nreplay with RAKODA_SIM_SEED=" << seed_ << "\n";
        for (const std::string& line : history_) out << "  " << line << "\n";
        ADD_FAILURE() << out.str();
    }

    // A world event or fault: the plugin needs two heavy ticks before its records are fresh, and
    // a glide may be interrupted.
    void disturb() {
        quiet_heavy_ticks_ = 0;
        glide_.reset();
    }

    void act() {
        expire_faults();
        if (clone_ignored_steps_ > 0 && --clone_ignored_steps_ == 0) set_clone_ignored(false);
        const std::uint64_t roll = below(100);
        if (roll < 8 || vehicles_.empty()) return create();
        if (roll < 18) return enter();
        if (roll < 24) return leave();
        if (roll < 27) return switch_character();
        if (roll < 46) return queue_commands();
        if (roll < 50) return queue_loftra_commands();
        if (roll < 53) return drive();
        if (roll < 71) return tick();
        if (roll < 72) return set_clone_ignored(true);
        if (roll < 80) return settle();
        if (roll < 84) return rebuild();
        if (roll < 87) return toggle_lowered();
        if (roll < 89) return delete_one();
        if (roll < 91) return reuse();
        if (roll < 92) return turn_basis();
        if (roll < 93) return mod_shop();
        if (roll < 95) return stand_down();
        return inject_fault();
    }

    float between(float low, float high) {
        return low + (high - low) * static_cast<float>(below(10001)) / 10000.0f;
    }

    vornsim::VehicleDesign random_design() {
        static const char* const kPlates[] = {"RAK 001", "RAK 002", "rak 003", " RK 4 ", "ZX9"};
        static const char* const kInvalid[] = {"", "    ", "AB$12", "RAK-007"};
        static const std::uint64_t kModels[] = {0x1E2D3C00u, 0x1E2D3C01u, 0x9F3A00001E2D3C02u,
                                                0x00000001FFFFFFFFu, 0x7E57u};
        // Each model has wheels of its own, some with rims narrower than their tires.
        static const std::array<float, 4> kWheels[5][2] = {
            {{0.33f, 0.21f, 0.245f, 0.0f}, {0.33f, 0.21f, 0.245f, 0.0f}},
            {{0.31f, 0.19f, 0.205f, 0.0f}, {0.32f, 0.20f, 0.235f, 0.0f}},
            {{0.36f, 0.23f, 0.255f, 0.23f}, {0.37f, 0.24f, 0.295f, 0.27f}},
            {{0.40f, 0.26f, 0.265f, 0.0f}, {0.40f, 0.26f, 0.265f, 0.0f}},
            {{0.29f, 0.17f, 0.185f, 0.17f}, {0.30f, 0.18f, 0.215f, 0.0f}}};
        vornsim::VehicleDesign d;
        const std::uint64_t model = below(5);
        d.model = kModels[model];
        d.front_wheel = kWheels[model][0];
        d.rear_wheel = kWheels[model][1];
        d.plate = chance(10) ? kInvalid[below(4)] : kPlates[below(5)];
        const std::uint64_t wheels = below(10);
        d.wheel_count = wheels == 0 ? 3u : wheels == 1 ? 6u : 4u;
        if (chance(20)) return d;  // a plain car
        // Narrow cars, wide ones, and wheels at a metre from the centre or beyond.
        d.front_half_track_m = between(0.55f, 1.25f);
        d.rear_half_track_m = chance(30) ? d.front_half_track_m : between(0.55f, 1.25f);
        if (chance(70)) d.camber_deg = between(-4.0f, 4.0f);
        if (chance(70)) d.toe_deg = between(-2.0f, 2.0f);
        if (chance(50)) d.basis_w = between(-1.0f, 1.0f);
        // Offsets on a half millimetre, large and negative ones: where the order of the writer's
        // conversions shows in the stored float.
        static const float kOffsets[] = {0.0005f, -0.0125f, 0.0625f, -0.25f, 0.5f, -0.5f};
        if (chance(70))
            d.height_offset_m = chance(40) ? kOffsets[below(6)] : between(-0.08f, 0.08f);
        // Native references whose pair mean is exactly on a half millimetre, of either sign.
        static const std::array<float, 2> kReferences[] = {{0.0625f, -0.0625f},
                                                           {-0.1875f, 0.0625f}};
        if (chance(30)) d.height_reference_m = kReferences[below(2)];
        d.id_upper_bits = static_cast<std::uint32_t>(below(1024));
        if (chance(70)) d.object_offset = static_cast<std::uint32_t>(16 * (1 + below(255)));
        if (chance(70)) d.placement_shuffle = static_cast<std::uint32_t>(1 + below(1000000));
        return d;
    }

    WorldVehicle record(VehicleRef ref, const vornsim::VehicleDesign& design) {
        WorldVehicle v;
        v.ref = ref;
        v.design = design;
        v.built = game_->report(ref);
        v.built_sizes = game_->wheel_sizes(ref);
        return v;
    }
    WorldVehicle& any_vehicle() { return vehicles_[below(vehicles_.size())]; }
    WorldVehicle* find(VehicleRef ref) {
        for (WorldVehicle& v : vehicles_)
            if (v.ref == ref) return &v;
        return nullptr;
    }
    static std::string describe(const WorldVehicle& v) {
        std::ostringstream out;
        const vornsim::VehicleDesign& d = v.design;
        out << std::hex << v.ref.first << std::dec << " (" << d.wheel_count << " wheels, \""
            << d.plate << "\", model " << std::hex << d.model << std::dec << ", half tracks "
            << d.front_half_track_m << "/" << d.rear_half_track_m << ", camber " << d.camber_deg
            << ", toe " << d.toe_deg << ", w " << d.basis_w << ", height " << d.height_offset_m
            << ", references " << d.height_reference_m[0] << "/" << d.height_reference_m[1]
            << ", id bits " << d.id_upper_bits << ", offset " << d.object_offset << ", shuffle "
            << d.placement_shuffle << ")";
        return out.str();
    }

    void create() {
        const vornsim::VehicleDesign design = random_design();
        vehicles_.push_back(record(game_->create_vehicle(design), design));
        note("create " + describe(vehicles_.back()));
        if (bound_presets_) store_bound_presets(vehicles_.back());
        disturb();
    }
    // Slot 1 every axle value at its lower bound, slot 2 at its upper, slot 3 the front low and
    // the rear high; a vehicle whose Loftra data the plugin already holds keeps what it holds.
    void store_bound_presets(const WorldVehicle& v) {
        const std::optional<VehicleKey> key = key_of(v);
        if (!key) return;
        const double h = kAxleLimitMm, c = kCamberLimitTenths;
        const StanceWorkingValues kBounds[] = {
            {{-h, -c, -h, -h, -c, -h}}, {{h, c, h, h, c, h}}, {{-h, -c, -h, h, c, h}}};
        for (std::size_t slot = 0; slot < kLoftraSlots; ++slot)
            save_loftra_preset(*state().loftra_directory, *key, slot, kBounds[slot]);
        note("presets at the bounds on disk for \"" + key->plate + "\"");
    }
    void enter() {
        const WorldVehicle& v = any_vehicle();
        game_->enter_vehicle(v.ref);
        note("enter " + describe(v));
        // The game's last vehicle need not be the one the player sits in.
        if (chance(10)) {
            const WorldVehicle& other = any_vehicle();
            game_->set_last_vehicle(other.ref);
            note("the game names " + describe(other) + " the player's last vehicle");
        }
        disturb();
    }
    void leave() {
        game_->leave_vehicle();
        note("leave");
        disturb();
    }
    void switch_character() {
        game_->switch_character();
        note("switch character");
        disturb();
    }
    void rebuild() {
        if (page_made_read_only()) return;
        WorldVehicle& v = any_vehicle();
        game_->rebuild_wheels(v.ref);
        note("rebuild wheels of " + describe(v));
        // New wheel objects: the plugin binds them again, taking a turned basis as it finds it.
        if (v.frozen) {
            for (std::size_t k = 0; k < 4; ++k)
                if (v.turned_since_bind[k]) take_turn_as_bound(v, k);
            v.frozen.reset();
        }
        disturb();
    }
    void toggle_lowered() {
        if (page_made_read_only()) return;
        const WorldVehicle& v = any_vehicle();
        const bool on = chance(50);
        game_->set_lowered_suspension(v.ref, on);
        note(std::string("lowered mode ") + (on ? "on" : "off") + " for " + describe(v));
        disturb();
    }
    void delete_one() {
        const std::size_t at = below(vehicles_.size());
        note("delete " + describe(vehicles_[at]));
        game_->delete_vehicle(vehicles_[at].ref);
        vehicles_.erase(vehicles_.begin() + static_cast<std::ptrdiff_t>(at));
        disturb();
    }
    void reuse() {
        WorldVehicle& v = any_vehicle();
        const vornsim::VehicleDesign design = random_design();
        // Half the time the game's object pool hands out the old vehicle object's place.
        const bool same_address = chance(50);
        game_->reuse_reference(v.ref, design, same_address);
        v = record(v.ref, design);
        note(std::string("reuse reference") + (same_address ? " and place" : "") + " as " +
             describe(v));
        disturb();
    }
    // The game's own stores would fault on a page made read-only.
    bool page_made_read_only() const {
        for (const ActiveFault& f : faults_)
            if (f.kind == ActiveFault::read_only_page) return true;
        return false;
    }

    void turn_basis() {
        if (page_made_read_only()) return;
        // Mostly a vehicle the plugin holds a binding for.
        std::vector<WorldVehicle*> bound;
        for (WorldVehicle& candidate : vehicles_)
            if (binding_of(candidate) != nullptr) bound.push_back(&candidate);
        WorldVehicle& v =
            !bound.empty() && chance(70) ? *bound[below(bound.size())] : any_vehicle();
        const std::size_t wheel = below(v.design.wheel_count);
        game_->turn_wheel_basis(v.ref, wheel, 3.0f);
        note("turn basis of wheel " + std::to_string(wheel) + " of " + describe(v));
        disturb();
        if (!holdable(v)) {
            v.built = game_->report(v.ref);  // what the game holds of its own now
        } else if (bound_to_current_wheels(v) && !turned_onto_its_bind_basis(v, wheel)) {
            v.frozen = game_->report(v.ref);
            v.frozen_sizes = game_->wheel_sizes(v.ref);
            v.turned_since_bind[wheel] = true;
        } else {
            take_turn_as_bound(v, wheel);  // whatever binds the wheels next finds it turned
        }
    }
    void take_turn_as_bound(WorldVehicle& v, std::size_t k) {
        const double side = k % 2 == 0 ? -1.0 : 1.0;
        v.turned_deg[k] = game_->report(v.ref).wheels[k].roll_deg - side * v.design.camber_deg;
        v.turned_since_bind[k] = false;
    }

    // The binding the plugin keeps for the vehicle, tracked or parked; none if it has none bound.
    // A record of an earlier vehicle under the same reference (and perhaps in the same place) is
    // not the vehicle's: the plugin drops it at its next visit.
    const StanceBinding* binding_of(const WorldVehicle& v) const {
        const std::optional<VehicleKey> key = key_of(v);
        if (!key) return nullptr;
        const std::uint64_t vehicle = game_->objects(v.ref).vehicle;
        const auto same = [&](const VehicleCapture& c) {
            return c.ref == v.ref && c.vehicle == vehicle && c.model == v.design.model &&
                   c.plate == key->plate;
        };
        const PluginState& s = state();
        const StanceBinding* found = nullptr;
        if (s.tracked_key && same(s.tracked_capture)) found = &s.tracked_binding;
        for (const ParkedVehicle& p : s.parked_vehicles)
            if (same(p.capture)) found = &p.binding;
        return found != nullptr && found->bound ? found : nullptr;
    }
    // A turn that undoes the plugin's camber lands the wheel on the basis it was bound with:
    // nothing tells that from the bind, so the wheel counts as bound as it stands.
    bool turned_onto_its_bind_basis(const WorldVehicle& v, std::size_t k) const {
        const Basis& bind = binding_of(v)->wheels[k].bind_basis;
        const vornsim::VehicleReport now = game_->report(v.ref);
        for (std::size_t i = 0; i < bind.size(); ++i)
            if (!(std::fabs(now.wheels[k].basis[i] - bind[i]) <= 0.00001f)) return false;
        return true;
    }
    bool bound_to_current_wheels(const WorldVehicle& v) const {
        const StanceBinding* b = binding_of(v);
        if (b == nullptr) return false;
        for (std::size_t k = 0; k < 4; ++k)
            if (b->wheels[k].wheel != game_->objects(v.ref).wheels[k]) return false;
        return true;
    }
    void mod_shop() {
        if (page_made_read_only()) return;
        WorldVehicle& v = any_vehicle();
        if (v.design.wheel_count != 4) return;
        const std::size_t wheel = below(4);
        // A copy: the report is a temporary.
        const vornsim::WheelSizeReport now = game_->wheel_sizes(v.ref).wheels[wheel];
        const float scale = between(0.9f, 1.1f);
        game_->resize_wheel(v.ref, wheel,
                            {now.radius_m * scale, now.rim_radius_m * scale, now.width_m * scale,
                             now.rim_width_m * scale});
        v.wheels_resized = true;
        if (v.frozen) v.frozen_sizes = game_->wheel_sizes(v.ref);
        note("Mod Shop resizes wheel " + std::to_string(wheel) + " of " + describe(v));
        disturb();
    }
    // For a few steps the game's clone routine returns without cloning, so a cylinder the
    // settings want resized stays shared with the model. Not a fault: the plugin's records stay
    // what they were.
    void set_clone_ignored(bool on) {
        clone_ignored_steps_ = on ? 5 + static_cast<int>(below(40)) : 0;
        game_->set_collision_quirk(on ? vornsim::CollisionQuirk::clone_ignored
                                      : vornsim::CollisionQuirk::none);
        clone_calls_ = game_->routine_calls(vornsim::game_rva::kCloneCompositePart);
        note(std::string("the clone routine ") + (on ? "ignores" : "answers") + " its calls");
    }
    void stand_down() {
        stand_down_ = !stand_down_;
        game_->set_stand_down(stand_down_);
        note(std::string("stand-down ") + (stand_down_ ? "on" : "off"));
        disturb();
    }

    void queue_commands() {
        glide_.reset();
        static const std::uint64_t kFirstSize = *stance_command_id("front_diameter_up");
        const std::uint64_t count = 1 + below(5);
        std::string ids;
        bool ignore_clones = false;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t id = random_command();
            // Now and then the menu still shows the previous selection.
            const std::uint64_t generation = state().generation() - (chance(10) ? 1 : 0);
            {
                std::lock_guard lock(state().action_mutex);
                state().stance_actions.push_back({id, generation});
            }
            ids += " " + std::string(kStanceCommandNames[id]);
            // The adjustments from the front diameter on change wheel sizes.
            if (id >= kFirstSize && id <= stance_command::kLastAdjustment) ignore_clones = true;
        }
        note("queue" + ids);
        // Just when a new wheel size may ask for a cylinder of the car's own.
        if (ignore_clones && clone_ignored_steps_ == 0) set_clone_ignored(true);
    }
    // The air suspension's words as the menu or a preset key sends them, and some it does not.
    void queue_loftra_commands() {
        glide_.reset();
        if (bound_presets_ && chance(50)) return glide();
        static const char* const kWords[] = {
            "air_save_1",    "air_save_2",      "air_save_3",     "air_apply_1", "air_apply_2",
            "air_apply_3",   "air_auto",        "air_moving",     "air_stopped", "air_parked",
            "air_order_all", "air_order_front", "air_order_rear", "air_slower",  "air_faster",
            "air_",          "air_apply_4",     "air_bind_2",
        };
        const std::uint64_t count = 1 + below(3);
        std::string words;
        for (std::uint64_t i = 0; i < count; ++i) {
            const char* word = kWords[below(std::size(kWords))];
            const std::uint64_t generation = state().generation() - (chance(10) ? 1 : 0);
            state().loftra_actions.push_back({word, generation});
            words += std::string(" ") + word;
        }
        note("queue" + words);
    }
    // In a four-wheel car the plugin can hold, a preset applied, and ticks at one frame rate, or
    // an irregular one, for its move time.
    void glide() {
        std::vector<const WorldVehicle*> cars;
        for (const WorldVehicle& v : vehicles_)
            if (holdable(v)) cars.push_back(&v);
        if (cars.empty()) return;
        const WorldVehicle& car = *cars[below(cars.size())];
        if (!state().tracked_key || state().tracked_capture.ref != car.ref) {
            game_->enter_vehicle(car.ref);
            note("enter " + describe(car));
            disturb();
            settle();
        }
        static const char* const kDurations[] = {"air_faster", "air_slower"};
        std::string words;
        for (std::uint64_t i = below(3); i > 0; --i) {
            const char* word = kDurations[below(2)];
            state().loftra_actions.push_back({word, state().generation()});
            words += std::string(" ") + word;
        }
        const std::size_t slot = below(kLoftraSlots);
        const std::string apply = "air_apply_" + std::to_string(1 + slot);
        // An armed capture would take the chord rather than fire it.
        const bool by_chord = chord_pad_ >= 0 && state().capture_slot < 0 && chance(50);
        if (!by_chord) state().loftra_actions.push_back({apply, state().generation()});
        static const std::vector<double> kFrameTimes[] = {
            {1.0 / 30.0}, {1.0 / 60.0}, {1.0 / 144.0}, {0.011, 0.043, 1.0 / 144.0, 0.0167, 0.003}};
        const std::vector<double>& dts = kFrameTimes[below(std::size(kFrameTimes))];
        note("queue" + words + " " + apply + ", then ticks of " + std::to_string(dts[0]) +
             (dts.size() > 1 ? " and others" : "") + " s for the move time");
        double time = 0.0;
        if (by_chord && !press_chord(slot, dts[0])) return;
        for (std::size_t i = 0; time < 10.5; ++i) {
            const double dt = dts[i % dts.size()];
            if (!run_tick(dt)) return;
            ++coverage_.ticks;
            time += dt;
            if (!glide_ && time > 0.1) break;  // landed, or never watched
        }
    }
    // The slot's chord let go and pressed on the world's pad, each seen by the plugin's reads
    // of one pad a tick within a few ticks; the press applies the preset as its word would.
    bool press_chord(std::size_t slot, double dt) {
        const auto index = static_cast<std::uint32_t>(chord_pad_);
        const PadChord chord = kChords[slot];
        const std::uint16_t steps[] = {0, static_cast<std::uint16_t>(chord.hold | chord.press)};
        note("pad " + std::to_string(index) + " chord of preset " + std::to_string(slot + 1));
        for (const std::uint16_t buttons : steps) {
            vornsim::os::set_pad(index, {true, buttons});
            for (int ticks = 0;; ++ticks) {
                const PadTrack& pad = state().pad_reading.pads[index];
                if (pad.known && pad.held == buttons) break;
                if (ticks == 6) {
                    fail("the plugin did not read pad " + std::to_string(index));
                    return false;
                }
                if (!run_tick(dt)) return false;
                ++coverage_.ticks;
            }
        }
        if (state().status_text == "Moving to Loftra preset " + std::to_string(slot + 1) + ".")
            ++coverage_.chord_applies;
        return true;
    }

    // The game's speed and in-use readings, now and then not a usable number.
    void drive() {
        const WorldVehicle& v = any_vehicle();
        static const float kSpeeds[] = {0.0f, 0.1f, 0.3f, 1.0f, 12.0f, 40.0f, -1.0f, NAN};
        const float speed = kSpeeds[below(std::size(kSpeeds))];
        const bool in_use = chance(70);
        game_->set_speed(v.ref, speed);
        game_->set_in_use(v.ref, in_use);
        note("drive " + describe(v) + " at " + std::to_string(speed) + " m/s, " +
             (in_use ? "in use" : "not in use"));
    }

    std::uint64_t random_command() {
        const std::uint64_t roll = below(100);
        if (roll < 80) return below(stance_command::kLastAdjustment + 1);
        if (roll < 99) {
            static const std::uint64_t kProfile[] = {stance_command::kSave, stance_command::kLoad,
                                                     stance_command::kReset, stance_command::kErase,
                                                     stance_command::kStatus};
            return kProfile[below(5)];
        }
        return stance_command::kCapture;
    }

    bool run_tick(double dt) {
        try {
            if (host_->tick(dt)) {
                watch_glide(dt);
                return true;
            }
            fail("the tick is no longer registered");
        } catch (...) {
            fail("an exception escaped the tick");
        }
        return false;
    }

    void tick() {
        const std::uint64_t roll = below(100);
        double dt = 1.0 / 60.0;
        if (roll >= 75 && roll < 90) dt = 0.5;
        if (roll >= 90) {
            static const double kOdd[] = {std::numeric_limits<double>::quiet_NaN(), -0.25, 1e9,
                                          std::numeric_limits<double>::infinity()};
            dt = kOdd[below(4)];
        }
        const int count = dt == 1.0 / 60.0 ? 1 + static_cast<int>(below(40)) : 1;
        note("tick " + std::to_string(count) + " x " + std::to_string(dt));
        for (int i = 0; i < count; ++i)
            if (!run_tick(dt)) return;
        coverage_.ticks += static_cast<std::uint64_t>(count);
        // Ticks this long are always heavy ones.
        const bool heavy = !(dt < 0.5) || std::isnan(dt);
        if (heavy && faults_.empty() && !stand_down_) ++quiet_heavy_ticks_;
    }

    // A glide is watched from the tick it began while nothing stands in its way; it must end
    // on its target no later than the tick after the one whose motion time reaches its move
    // time. A glide of another preset that replaces it (the automatic mode) is watched anew.
    void watch_glide(double dt) {
        const PluginState& s = state();
        const LoftraMotion& m = s.loftra.motion;
        const bool quiet = s.tracked_key && faults_.empty() && !stand_down_;
        if (glide_ && (!quiet || glide_->generation != s.generation() ||
                       (m.running && (m.start != glide_->start || m.target != glide_->target ||
                                      m.duration != glide_->duration))))
            glide_.reset();
        const double motion_dt = std::min(clamp_tick_time(dt), 0.1);  // the step's cap
        if (!glide_) {
            const WorldVehicle* v = quiet ? find(s.tracked_capture.ref) : nullptr;
            if (v != nullptr && m.running && m.elapsed <= motion_dt && s.geometry_applied &&
                !v->frozen && !lowered(*v))
                glide_ = GlideWatch{s.generation(), m.start, m.target, m.duration, m.elapsed};
            return;
        }
        const double before = glide_->time;
        glide_->time += motion_dt;
        if (m.running) {
            if (before >= glide_->duration)
                fail("a glide of " + std::to_string(glide_->duration) + " s has not landed after " +
                     std::to_string(glide_->time) + " s (elapsed " + std::to_string(m.elapsed) +
                     "): \"" + s.status_text + "\"");
            return;
        }
        if (m.current != glide_->target) fail("a glide ended off its target");
        if (s.status_text != "Loftra preset reached.")
            fail("a glide ended with \"" + s.status_text + "\"");
        ++coverage_.glides_landed;
        glide_.reset();
    }

    // Two heavy ticks in a row, after which the plugin's records describe the world.
    void settle() {
        note("settle");
        for (int i = 0; i < 2; ++i) {
            if (!run_tick(0.5)) return;
            ++coverage_.ticks;
            if (faults_.empty() && !stand_down_) ++quiet_heavy_ticks_;
        }
    }

    void inject_fault() {
        ActiveFault f;
        f.steps_left = 3 + static_cast<int>(below(15));
        const WorldVehicle& v = any_vehicle();
        const vornsim::VehicleObjects& o = game_->objects(v.ref);
        const std::size_t k = below(o.wheels.size());
        // Where the plugin reads and writes: a wheel's pose and its rig page, its suspension,
        // the wheel set.
        // Each page with the field a short read cuts off: a wheel's pose and its rig page, its
        // suspension, the wheel set, and a four-wheel car's render object and composite.
        std::vector<std::array<std::uint64_t, 2>> targets = {
            {o.wheels[k], o.wheels[k] + 0x10},
            {o.wheels[k] + 0x1000, o.wheels[k] + 0x1290},
            {o.suspensions[k], o.suspensions[k] + 0x48},
            {o.wheel_set, o.wheel_set + 0x10}};
        if (v.design.wheel_count == 4) {
            const std::uint64_t render = game_->render(v.ref).address();
            const std::uint64_t composite = game_->collision(v.ref).objects().composite;
            targets.push_back({render, render + 0x848});
            targets.push_back({composite, composite + 0x70});
        }
        const std::array<std::uint64_t, 2> target = targets[below(targets.size())];
        static const std::uint64_t kRoutines[] = {
            vornsim::game_rva::kVehicleFromRef,      vornsim::game_rva::kPlateText,
            vornsim::game_rva::kWheelSetById,        vornsim::game_rva::kWheelByComponent,
            vornsim::game_rva::kSetSuspensionOffset, vornsim::game_rva::kApplySuspensionHeight,
            vornsim::game_rva::kSetWheelRadii,       vornsim::game_rva::kSetWheelWidth,
            vornsim::game_rva::kRefreshTireMesh,     vornsim::game_rva::kRefreshRimMesh,
            vornsim::game_rva::kRefreshWheelContact, vornsim::game_rva::kCollisionOwner,
            vornsim::game_rva::kCloneCompositePart,  vornsim::game_rva::kSetCylinderRadius,
            vornsim::game_rva::kRefitComposite};
        switch (below(3)) {
            case 0:
                f.kind = ActiveFault::routine;
                f.where = kRoutines[below(std::size(kRoutines))];
                game_->fail_routine(f.where, true);
                note("fail routine " + std::to_string(f.where));
                break;
            case 1:
                f.kind = ActiveFault::short_read;
                f.where = target[1];
                game_->short_read_at(f.where);
                note("short read at " + std::to_string(f.where) + " of " + describe(v));
                break;
            default:
                f.kind = ActiveFault::read_only_page;
                f.where = target[0];
                game_->set_page_access(f.where, vornsim::PageAccess::read_only);
                note("read-only page at " + std::to_string(f.where) + " of " + describe(v));
                break;
        }
        faults_.push_back(f);
        ++coverage_.faults;
        disturb();
    }
    void expire_faults() {
        for (auto it = faults_.begin(); it != faults_.end();) {
            if (--it->steps_left > 0) {
                ++it;
                continue;
            }
            clear(*it);
            it = faults_.erase(it);
            disturb();
        }
    }
    void clear(const ActiveFault& f) {
        switch (f.kind) {
            case ActiveFault::routine:
                game_->fail_routine(f.where, false);
                break;
            case ActiveFault::short_read:
                vornsim::os::clear_short_reads();
                break;
            case ActiveFault::read_only_page:
                try {
                    game_->set_page_access(f.where, vornsim::PageAccess::read_write);
                } catch (const std::out_of_range&) {
                    // The wheel went with its vehicle or its rebuild: nothing left to restore.
                }
                break;
        }
        note("fault cleared");
    }

    void check() {
        check_generation();
        check_log();
        check_records();
        check_profiles();
        check_untouched();
        check_turned();
        count_ignored_clones();
        if (quiet_heavy_ticks_ >= 2) check_geometry();
    }

    // Each clone call the game ignored left a cylinder shared that the settings want resized:
    // the plugin must refuse (check_untouched sees any shared cylinder resized).
    void count_ignored_clones() {
        if (clone_ignored_steps_ == 0) return;
        const std::size_t calls = game_->routine_calls(vornsim::game_rva::kCloneCompositePart);
        bool clone_faults = false;  // a faulting call is refused as a fault, not as shared
        for (const ActiveFault& f : faults_)
            if (f.kind == ActiveFault::routine && f.where == vornsim::game_rva::kCloneCompositePart)
                clone_faults = true;
        if (!clone_faults) shared_refusals_ += calls - clone_calls_;
        clone_calls_ = calls;
    }

    static bool same_pose(const vornsim::VehicleReport& a, const vornsim::VehicleReport& b) {
        for (std::size_t k = 0; k < a.wheels.size(); ++k)
            if (a.wheels[k].x_m != b.wheels[k].x_m ||
                a.wheels[k].height_offset_m != b.wheels[k].height_offset_m ||
                a.wheels[k].basis != b.wheels[k].basis)
                return false;
        return true;
    }
    static bool same_sizes(const vornsim::WheelSizesReport& a, const vornsim::WheelSizesReport& b) {
        for (std::size_t k = 0; k < a.wheels.size(); ++k) {
            const vornsim::WheelSizeReport &x = a.wheels[k], &y = b.wheels[k];
            if (x.radius_m != y.radius_m || x.width_m != y.width_m ||
                x.drawn_width_m != y.drawn_width_m || x.contact_radius_m != y.contact_radius_m ||
                x.cylinder_radius_m != y.cylinder_radius_m ||
                x.cylinder_width_m != y.cylinder_width_m)
                return false;
        }
        return true;
    }
    bool lowered(const WorldVehicle& v) const {
        return (vornsim::peek<std::uint32_t>(game_->objects(v.ref).wheel_set +
                                             vornsim::wheel_set_field::kFlags) &
                1u) != 0;
    }

    // A vehicle whose basis the game turned behind the back of its binding is left as it was,
    // and once the binding still verifies, the writer refuses it for the turn. (One that does not
    // verify, say for a wheel set the game replaced, cannot be recovered either: the turned wheel
    // keeps its place, so recovery defers.)
    void check_turned() {
        for (const WorldVehicle& v : vehicles_) {
            if (!v.frozen) continue;
            if (!same_pose(game_->report(v.ref), *v.frozen) ||
                !same_sizes(game_->wheel_sizes(v.ref), v.frozen_sizes))
                return fail("the plugin wrote to " + describe(v) +
                            " after the game turned a basis");
            if (!faults_.empty() || lowered(v)) continue;
            const StanceBinding* bound = binding_of(v);
            if (bound == nullptr) return fail("the binding of turned " + describe(v) + " is gone");
            StanceBinding copy = *bound;
            std::string message;
            const bool verified = verify_binding(copy, message);
            const bool written =
                apply_stance_continuous(copy, StanceSettings{}, std::nullopt, message);
            if (verified) ++basis_refusals_;
            if (written ||
                (verified && message != "Wheel bind basis changed; geometry write refused"))
                return fail("a write to turned " + describe(v) + " gave \"" + message + "\"");
            if (!same_pose(game_->report(v.ref), *v.frozen))
                return fail("a refused write changed " + describe(v));
        }
    }

    void check_generation() {
        const std::uint64_t now = state().generation();
        if (now < last_generation_) fail("selection_generation went down");
        last_generation_ = now;
    }

    void check_log() {
        const std::vector<vornsim::LogLine>& log = host_->log();
        for (; log_seen_ < log.size(); ++log_seen_) {
            const vornsim::LogLine& line = log[log_seen_];
            if (line.level < vornsim::abi::kLogInfo || line.level > vornsim::abi::kLogError)
                fail("log level " + std::to_string(line.level) + ": " + line.text);
        }
    }

    void check_records() {
        const PluginState& s = state();
        const std::vector<ParkedVehicle>& parked = s.parked_vehicles;
        if (s.tracked_key && s.tracked_capture.wheel_count != 4)
            fail("a vehicle with " + std::to_string(s.tracked_capture.wheel_count) +
                 " wheels is tracked");
        if (quiet_heavy_ticks_ >= 2 && s.tracked_key &&
            !(s.tracked_capture.ref == game_->occupied_vehicle()))
            fail("a vehicle the player does not sit in is tracked");
        for (std::size_t i = 0; i < parked.size(); ++i) {
            // The game may reuse a parked vehicle's reference for one with other than four
            // wheels and the same identity; the record stays while the game says the vehicle
            // exists, but it is never applied (and check_untouched sees that nothing is written).
            if (parked[i].capture.wheel_count != 4 && parked[i].applied)
                fail("a parked vehicle with other than 4 wheels counts as applied");
            if (s.tracked_key && same_vehicle_identity(parked[i].capture, s.tracked_capture))
                fail("the tracked vehicle is also parked");
            for (std::size_t j = i + 1; j < parked.size(); ++j)
                if (same_vehicle_identity(parked[i].capture, parked[j].capture))
                    fail("one vehicle is parked twice");
        }
        const auto within_bounds = [this](const StanceSettings& settings, const char* whose) {
            try {
                check_stance_bounds(settings);
            } catch (const std::exception& e) {
                fail(std::string(whose) + " settings out of bounds: " + e.what());
            }
        };
        within_bounds(s.settings, "tracked");
        for (const ParkedVehicle& p : parked) within_bounds(p.settings, "parked");
    }

    void check_profiles() {
        for (const WorldVehicle& v : vehicles_) {
            const std::optional<VehicleKey> key = key_of(v);
            if (!key) continue;  // no profile can exist for it
            try {
                load_profile(*state().profile_directory, *key);
                load_loftra_settings(*state().loftra_directory, *key);
            } catch (const std::exception& e) {
                fail("profile or Loftra data of \"" + key->plate + "\" do not load: " + e.what());
            }
        }
    }

    static std::optional<VehicleKey> key_of(const WorldVehicle& v) {
        try {
            return normalize_vehicle_key({v.design.model, v.design.plate});
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
    }
    // Only four-wheel vehicles whose plate forms a key can ever be tracked or parked.
    static bool holdable(const WorldVehicle& v) {
        return v.design.wheel_count == 4 && key_of(v).has_value();
    }

    // A vehicle the plugin cannot hold keeps the geometry and the wheels the game built it
    // with, and no car's shared cylinder is ever resized: that would resize every car of the
    // model.
    void check_untouched() {
        for (const WorldVehicle& v : vehicles_) {
            const vornsim::WheelSizesReport sizes = game_->wheel_sizes(v.ref);
            for (std::size_t k = 0; k < sizes.wheels.size(); ++k) {
                const vornsim::WheelSizeReport &now = sizes.wheels[k],
                                               &then = v.built_sizes.wheels[k];
                if (v.design.wheel_count == 4 && !now.cylinder_owned &&
                    (now.cylinder_radius_m != then.cylinder_radius_m ||
                     now.cylinder_width_m != then.cylinder_width_m))
                    return fail("a cylinder shared with the model was resized, wheel " +
                                std::to_string(k) + " of " + describe(v));
                if (!holdable(v) && !v.wheels_resized &&
                    (now.radius_m != then.radius_m || now.width_m != then.width_m))
                    return fail("the plugin resized a wheel of " + describe(v));
            }
            if (holdable(v)) continue;
            const vornsim::VehicleReport report = game_->report(v.ref);
            for (std::size_t k = 0; k < report.wheels.size(); ++k) {
                const vornsim::WheelReport &now = report.wheels[k], &then = v.built.wheels[k];
                if (now.x_m != then.x_m || now.height_offset_m != then.height_offset_m ||
                    now.basis != then.basis)
                    return fail("the plugin wrote to " + describe(v));
            }
        }
    }

    // Each wheel sits where the design put it moved by half the axle's track width, at the
    // design's height offset plus the axle's height, with the design's basis turned by the
    // axle's camber; all worked out from the design and the target alone.
    void check_geometry() {
        const PluginState& s = state();
        if (s.tracked_key && s.geometry_applied)
            check_stance(s.tracked_capture, s.settings,
                         current_working_values(s.loftra, s.settings), s.loftra, "tracked");
        for (const ParkedVehicle& p : s.parked_vehicles)
            if (p.applied)
                check_stance(p.capture, p.settings, current_working_values(p.loftra, p.settings),
                             p.loftra, "parked");
    }

    // `target`: the settings, or the air suspension's position while it glides. Once the air
    // suspension holds a native reference, heights are that reference (whole millimetres) plus
    // the target, less the reference the game holds now.
    static bool front_axle(std::size_t k) { return k < 2; }
    void check_stance(const VehicleCapture& capture, const StanceSettings& settings,
                      const StanceWorkingValues& target, const LoftraState& loftra,
                      const char* whose) {
        const WorldVehicle* v = find(capture.ref);
        if (v == nullptr) return fail(std::string(whose) + " vehicle is no longer in the world");
        // A reference reused for a vehicle that cannot be captured keeps the old record (the
        // game still reports the reference as existing); it writes nothing, which
        // check_untouched sees. The new object may even sit at the old one's address.
        if (!holdable(*v)) return;
        if (game_->objects(v->ref).vehicle != capture.vehicle)
            return fail(std::string(whose) + " record outlived its vehicle");
        if (v->frozen)
            return fail(std::string(whose) + " " + describe(*v) +
                        " counts as applied while its turned basis is refused");
        const vornsim::VehicleReport report = game_->report(v->ref);
        for (std::size_t k = 0; k < 4; ++k) {
            ++coverage_.geometry_checks;
            std::optional<test::AirReference> air;
            const LoftraSettings& presets = loftra.settings;
            if (loftra.loaded && presets.holds_reference())
                air =
                    test::AirReference{static_cast<double>(front_axle(k) ? presets.native_front_mm
                                                                         : presets.native_rear_mm),
                                       vornsim::peek<float>(game_->objects(v->ref).suspensions[k] +
                                                            vornsim::suspension_field::kReference)};
            const std::string mismatch = test::wheel_mismatch(
                report.wheels[k], test::wanted_wheel(v->design, target, k, air, v->turned_deg[k]));
            if (!mismatch.empty())
                return fail(std::string(whose) + " " + describe(*v) + " wheel " +
                            std::to_string(k) + ": " + mismatch);
        }
        if (!v->wheels_resized) check_wheel_sizes(*v, settings, whose);
    }

    // The built size scaled by the axle's percents, drawn, touching the ground and colliding at
    // that size.
    void check_wheel_sizes(const WorldVehicle& v, const StanceSettings& settings,
                           const char* whose) {
        const vornsim::WheelSizesReport sizes = game_->wheel_sizes(v.ref);
        for (std::size_t k = 0; k < 4; ++k) {
            const bool front = front_axle(k);
            const double diameter = (front ? settings.front_wheel_diameter_percent
                                           : settings.rear_wheel_diameter_percent) /
                                    100.0;
            const double width =
                (front ? settings.front_wheel_width_percent : settings.rear_wheel_width_percent) /
                100.0;
            const vornsim::WheelSizeReport &got = sizes.wheels[k], &built = v.built_sizes.wheels[k];
            const double want_radius = built.radius_m * diameter;
            const double want_width = built.width_m * width;
            const double kSize = 1e-5;
            if (std::fabs(got.radius_m - want_radius) > kSize ||
                std::fabs(got.width_m - want_width) > kSize ||
                std::fabs(got.drawn_width_m - want_width) > kSize ||
                std::fabs(got.contact_radius_m - want_radius) > kSize ||
                std::fabs(got.cylinder_radius_m - want_radius) > kSize ||
                std::fabs(got.cylinder_width_m - want_width) > kSize) {
                std::ostringstream out;
                out << whose << " " << describe(v) << " wheel " << k << ": radius " << got.radius_m
                    << " drawn width " << got.drawn_width_m << " contact " << got.contact_radius_m
                    << " cylinder " << got.cylinder_radius_m << " x " << got.cylinder_width_m
                    << " (want " << want_radius << " x " << want_width << ")";
                return fail(out.str());
            }
        }
    }

    std::uint64_t seed_;
    std::mt19937_64 rng_;
    Coverage& coverage_;
    std::filesystem::path temp_;
    std::unique_ptr<vornsim::StandInHost> host_;
    std::unique_ptr<vornsim::SimGame> game_;
    bool started_ = false;
    bool failed_ = false;
    int step_ = 0;
    std::vector<std::string> history_;
    std::vector<WorldVehicle> vehicles_;
    std::vector<ActiveFault> faults_;
    bool stand_down_ = false;
    int quiet_heavy_ticks_ = 0;
    std::uint64_t last_generation_ = 0;
    std::size_t log_seen_ = 0;
    int clone_ignored_steps_ = 0;
    std::size_t clone_calls_ = 0;  // of the clone routine when last counted
    std::uint64_t basis_refusals_ = 0;
    std::uint64_t shared_refusals_ = 0;
    bool bound_presets_ = false;
    int chord_pad_ = -1;  // the pad index the chords are pressed on, or -1 for none
    std::optional<GlideWatch> glide_;
};

TEST(WorldSimulation, EverySeedKeepsThePluginsPromises) {
    const std::uint64_t only = env_number("RAKODA_SIM_SEED", 0);
    const std::uint64_t first = only != 0 ? only : env_number("RAKODA_SIM_FIRST_SEED", 1);
    const std::uint64_t count = only != 0 ? 1 : env_number("RAKODA_SIM_SEEDS", 64);
    Coverage coverage;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        WorldRun run(seed, coverage);
        run.play();
        if (::testing::Test::HasFailure()) break;
    }
    std::cout << "world simulation: seeds " << first << ".." << first + coverage.seeds - 1 << ", "
              << coverage.ticks << " ticks, " << coverage.faults << " injected faults, "
              << coverage.geometry_checks << " wheel geometry checks, " << coverage.basis_refusals
              << " turned-basis refusals in " << coverage.basis_refusal_seeds << " seeds, "
              << coverage.shared_refusals << " shared-cylinder refusals in "
              << coverage.shared_refusal_seeds << " seeds, " << coverage.glides_landed
              << " glides watched to their target, " << coverage.chord_applies
              << " presets applied by pad chord\n";
}

}  // namespace
}  // namespace rakoda
