#include "default_scenario.h"

namespace vornsim {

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
# The Loftra page: three empty presets and the automatic mode, off. F6 closes the menu.
click "Loftra"
print menu out/menu-loftra.svg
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
)";

}  // namespace vornsim
