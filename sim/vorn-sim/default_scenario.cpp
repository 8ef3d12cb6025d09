/*
 * Supplies a complete scenario as one string, run from top to bottom with each step building on
 * the state left by those before it. Two cars of one model are set up, but just the first is
 * entered, changed and driven; the second is printed for comparison. The script covers stance
 * changes, a saved profile, a restart, height presets and automatic mode, then a second restart
 * that shows what was kept.
 */
#include "default_scenario.h"

namespace vornsim {

// Click counts are relative, so adding or removing one shifts the later heights. Six height clicks
// make 30 mm, or 5 mm each. The saved profile brings both axles back at -30 mm after the first
// restart: six more front clicks give -60 and two rear ones -40 for preset 1, then 12 and 8 upward
// return both to 0 for preset 3, and 6 more give +30 for preset 2. F6 toggles the menu, so its
// presses must stay paired around the clicks. The raw string ends at the first closing parenthesis
// followed by a double quote, so the script must not contain that pair.
const char* const kDefaultScenario = R"(# A car as the game built it.
vehicle car model=0x2b5f plate="rkd 01"
# Another car of the same model, parked nearby.
vehicle twin model=0x2b5f plate="rkd 02"
print geometry car
print wheels car

# Get in: the plugin finds the car, reads its (missing) profile and binds its wheels.
enter car
wait 1
print state

# F6 opens the menu; every change below is a click on one of its buttons.
press F6
print menu out/menu-start.svg
# Lower it by 30 mm front and rear.
click "Front height -" times=6
click "Rear height -" times=6
# Widen the front track by 100 mm: each front wheel moves out by 0.05 m.
click "Front track width +" times=20
# Negative camber: -3.5 degrees front, -2.0 degrees rear.
click "Front camber -" times=35
click "Rear camber -" times=20
wait 1
print geometry car

# Bigger front wheels (110 percent) and wider rear ones (120 percent), through the game's own
# wheel routines: meshes and contact follow, and each wheel's collision cylinder becomes the
# car's own before it grows.
click "Front wheel diameter +" times=10
click "Rear wheel width +" times=20
wait 1
print menu out/menu-stance.svg
print wheels car
draw car out/stance.svg
# The other car of the model keeps its wheels; its cylinders are still the model's.
print wheels twin
print state

# Save the profile, then look at it.
click "Profile"
click "Save"
wait 1
print files profiles
# F6 closes the menu.
press F6

# Get out: the car keeps its stance. Get back in: the same stance.
leave
wait 1
enter car
wait 1
print geometry car

# A new game session: the plugin is unloaded and loaded afresh (generation 0, the start-up
# status), the car is built afresh, and the saved profile brings its stance back.
restart
print state
print geometry car
wait 1
print state
print geometry car
print wheels car
print wheels twin

# Loftra air suspension: height presets, and a glide from one to another, through the menu.
# Preset 1, low: 60 mm down at the front and 40 mm at the rear; track and camber as they are.
press F6
click "Front height -" times=6
click "Rear height -" times=2
click "Loftra"
click "Save preset 1"
# Preset 3, the car's own height again.
click "Stance"
click "Front height +" times=12
click "Rear height +" times=8
click "Loftra"
click "Save preset 3"
# Preset 2, high: 30 mm up at both axles.
click "Stance"
click "Front height +" times=6
click "Rear height +" times=6
click "Loftra"
click "Save preset 2"
print loftra car
plot car out/loftra-presets.svg

# Down to preset 1, front axle first: each axle glides along its S-curve in half the time.
click "Front first"
click "Apply preset 1"
wait 1
print menu out/menu-loftra.svg
wait 1.5
print loftra car
plot car out/loftra-glide.svg

# Automatic mode: preset 2 while moving, preset 3 while stopped, preset 1 when parked.
click "Stopped preset" times=2
click "Parked preset"
click "Automatic mode"
press F6
drive car 30
wait 3
stop car
wait 4
print loftra car
# Out of the car with the engine off: the parked car sinks to preset 1 on its own.
leave
engine car off
wait 3
print loftra car
# Back in: the engine starts and the car rises; it stays up as it drives away.
enter car
drive car 40
wait 3
print loftra car
plot car out/loftra-auto.svg

# A new game session: the presets and the automatic mode come back from their files. The car
# comes up on its saved profile and, standing still, settles at its stopped preset.
stop car
restart
wait 1
print loftra car
wait 4
print loftra car
print files airlift
)";

}  // namespace vornsim
