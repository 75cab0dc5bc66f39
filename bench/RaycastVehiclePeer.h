#pragma once
// Bullet's own raycast vehicle: the peer our car physics is measured against
// (the game never uses it). A Bullet world with a static triangle-mesh ground
// and any number of raycast cars; the benchmarks drive the cars themselves.
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <memory>
#include <vector>

// One car: a box body whose origin sits at the ground line, the box 0.5 m
// above it as on our cars.
struct PeerCarBuild {
    float mass;               // kg
    btVector3 halfExtents;    // m, of the chassis box
    float spring;             // N/m per wheel
    float damper;             // N s/m per wheel
    float travel;             // m of suspension
    float radius;             // m, wheel
    btVector3 wheelTops[4];   // body frame, front left, front right, rear left, rear right
};

class RaycastVehiclePeer {
public:
    // `vertices` as x, y, z triples; `indices` three a triangle.
    RaycastVehiclePeer(std::vector<float> vertices, std::vector<int> indices)
        : vertices_(std::move(vertices)), indices_(std::move(indices)) {
        world_.setGravity(btVector3(0, -9.81f, 0));
        meshArray_ = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(indices_.size() / 3), indices_.data(), 3 * sizeof(int),
            static_cast<int>(vertices_.size() / 3), vertices_.data(), 3 * sizeof(float));
        groundShape_ = std::make_unique<btBvhTriangleMeshShape>(meshArray_.get(), true);
        ground_.setCollisionShape(groundShape_.get());
        world_.addCollisionObject(&ground_);
    }
    ~RaycastVehiclePeer() {
        for (auto& c : cars_) {
            world_.removeAction(c->vehicle.get());
            world_.removeRigidBody(c->body.get());
        }
        world_.removeCollisionObject(&ground_);
    }
    RaycastVehiclePeer(const RaycastVehiclePeer&) = delete;
    RaycastVehiclePeer& operator=(const RaycastVehiclePeer&) = delete;

    btRaycastVehicle& addCar(const PeerCarBuild& build, const btVector3& at) {
        auto car = std::make_unique<Car>(build.halfExtents);
        car->shape.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)), &car->box);
        // Bullet's suspension numbers are per kg of chassis, shared by four wheels.
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = build.spring / (build.mass / 4);
        tuning.m_suspensionDamping = build.damper / (build.mass / 4);
        tuning.m_suspensionCompression = build.damper / (build.mass / 4);
        tuning.m_maxSuspensionTravelCm = build.travel * 100;
        tuning.m_frictionSlip = 1.0f;
        btVector3 inertia;
        car->box.calculateLocalInertia(build.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(build.mass, nullptr, &car->shape, inertia);
        info.m_startWorldTransform.setOrigin(at);
        car->body = std::make_unique<btRigidBody>(info);
        car->body->setActivationState(DISABLE_DEACTIVATION);
        world_.addRigidBody(car->body.get());
        car->vehicle = std::make_unique<btRaycastVehicle>(tuning, car->body.get(), &raycaster_);
        btRaycastVehicle& v = *car->vehicle;
        v.setCoordinateSystem(0, 1, 2);
        world_.addAction(&v);
        for (int i = 0; i < 4; ++i)
            v.addWheel(build.wheelTops[i], btVector3(0, -1, 0), btVector3(-1, 0, 0), build.travel, build.radius, tuning,
                       i < 2);
        cars_.push_back(std::move(car));
        return v;
    }

    int carCount() const { return static_cast<int>(cars_.size()); }
    btRaycastVehicle& vehicle(int i) { return *cars_[static_cast<size_t>(i)]->vehicle; }
    void step(float seconds) { world_.stepSimulation(seconds, 0); }

private:
    struct Car {
        explicit Car(const btVector3& halfExtents) : box(halfExtents) {}
        btBoxShape box;
        btCompoundShape shape;
        std::unique_ptr<btRigidBody> body;
        std::unique_ptr<btRaycastVehicle> vehicle;
    };

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_{&config_};
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_{&dispatcher_, &broadphase_, &solver_, &config_};
    btDefaultVehicleRaycaster raycaster_{&world_};
    std::vector<float> vertices_;
    std::vector<int> indices_;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray_;
    std::unique_ptr<btBvhTriangleMeshShape> groundShape_;
    btCollisionObject ground_;
    std::vector<std::unique_ptr<Car>> cars_;
};
