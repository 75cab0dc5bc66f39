// Layer changes: the pairs of an object, or of every object, asked again
// through the layer filter at once (refilterPairs, refilterAllPairs).
#include "engine/physics/PhysicsInternal.h"

namespace eng::physics_detail {

// Bullet asks the layer filter only when a pair is made, and the tree
// broadphase makes a pair only when a box moves out of its fattened leaf;
// a pair whose boxes already overlap lives on until they part. So after a
// layer change the pairs the filter now turns down go, first waking the
// bodies their contacts held (wakeTouching), and every leaf the
// object's leaf overlaps is offered through the filter at once (a new pair
// goes at the end of the pair list). A pair the filter still lets through
// is kept as it is, manifold and all: two bodies asleep on each other are
// not collided (neither is awake), so a pair made again would stay empty
// and their touch would end while they lay there, to begin again when they
// woke. Both trees are asked whichever the object is in: a body asleep on
// the ground has left the moving tree like the ground, and a pair they
// were refused before must be made now (the tree's own collide never meets
// two fixed leaves). Two static objects offered so are turned down by the
// filter.
namespace {

// Drops the pairs of `self` the filter now turns down, or of every object
// when `self` is null (a change of the matrix).
void dropRefused(WorldImpl& impl, const btBroadphaseProxy* self) {
    struct Drop : btOverlapCallback {
        const LayerFilter* filter;
        const btBroadphaseProxy* self;
        bool refused(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
            if (self && p0 != self && p1 != self) return false;
            return !filter->needBroadphaseCollision(p0, p1);
        }
        bool processOverlap(btBroadphasePair& pair) override { return refused(pair.m_pProxy0, pair.m_pProxy1); }
    } drop;
    drop.filter = &impl.filter;
    drop.self = self;
    // What the refused pairs' contacts held up wakes before the pairs go.
    // Their manifolds are found in the dispatcher's list, not asked of each
    // pair's algorithm: a body's compound against another's hands out none.
    for (int i = 0; i < impl.dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold& m = *impl.dispatcher.getManifoldByIndexInternal(i);
        auto* p0 = const_cast<btCollisionObject*>(m.getBody0())->getBroadphaseHandle();
        auto* p1 = const_cast<btCollisionObject*>(m.getBody1())->getBroadphaseHandle();
        if (p0 && p1 && m.getNumContacts() > 0 && drop.refused(p0, p1)) wakeTouching(m);
    }
    impl.world.getPairCache()->processAllOverlappingPairs(&drop, &impl.dispatcher);
}

// Every leaf of both trees overlapping `self`'s, offered as a pair: the
// cache finds a pair it holds and leaves it be, and asks the filter before
// it makes one.
void offerOverlaps(WorldImpl& impl, btDbvtProxy* self) {
    struct Offer : btDbvt::ICollide {
        btOverlappingPairCache* cache;
        btDbvtProxy* self;
        void Process(const btDbvtNode* leaf) override {
            auto* other = static_cast<btDbvtProxy*>(leaf->data);
            if (other != self) cache->addOverlappingPair(self, other);
        }
    } offer;
    offer.cache = impl.world.getPairCache();
    offer.self = self;
    btDbvtBroadphase& tree = impl.broadphase;
    tree.m_sets[0].collideTV(tree.m_sets[0].m_root, self->leaf->volume, offer);
    tree.m_sets[1].collideTV(tree.m_sets[1].m_root, self->leaf->volume, offer);
}

}  // namespace

void refilterPairs(WorldImpl& impl, btCollisionObject& object) {
    auto* self = static_cast<btDbvtProxy*>(object.getBroadphaseHandle());
    if (!self) return;
    dropRefused(impl, self);
    offerOverlaps(impl, self);
}

void refilterAllPairs(WorldImpl& impl) {
    dropRefused(impl, nullptr);
    for (int i = 0; i < impl.world.getNumCollisionObjects(); ++i)
        if (auto* self = static_cast<btDbvtProxy*>(impl.world.getCollisionObjectArray()[i]->getBroadphaseHandle()))
            offerOverlaps(impl, self);
}

}  // namespace eng::physics_detail
