#pragma once
// A camera on a scene object: perspective projection looking along the
// object's forward axis. Camera::main() is the game's active camera (the
// chase camera on a track, the orbit camera in the garage).
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Vec.h"

namespace eng {

// A half-line in world space.
struct CameraRay {
    Vec3 origin;
    Vec3 direction;  // unit
    Vec3 at(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
public:
    std::string typeName() const override { return "Camera"; }

    float fieldOfView = 60;   // degrees, vertical, 1..179
    float nearClip = 0.3f;    // m, > 0
    float farClip = 1000;     // m, > nearClip
    float depth = 0;          // draw order among cameras: higher draws later (on top)
    Color backgroundColor = Color(0.19f, 0.3f, 0.47f, 1);
    int cullingMask = ~0;     // bit per layer drawn
    // The object game code keeps this camera on (a chase camera's car).
    // Between physics steps the camera is drawn moved with that object's
    // drawn pose (DrawPose.h), and turned with it too if followsRotation
    // (an eye fixed in the car); otherwise it keeps its own heading.
    Ref<GameObject> follows;
    bool followsRotation = false;

    // The first enabled camera on an active object of the current engine, in
    // creation order; nullptr when there is none.
    static Camera* main();

    // Width over height of the screen it draws to.
    float aspect() const;
    // Ray from the eye through a screen point (px, origin bottom-left).
    CameraRay screenPointToRay(Vec2 screenPx) const;
    // Screen point (px) of a world point; z is the distance in front of the
    // camera along its forward axis (negative behind it).
    Vec3 worldToScreenPoint(Vec3 world) const;
};

}  // namespace eng
