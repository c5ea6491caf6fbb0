// Life tokens: a copy taken before a component is freed says so afterwards, even when a
// new component of the same kind takes the freed one's address.
#include "platform/vcl/LifeToken.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/Classes.h"

TEST(LifeToken, ClearedForEveryCopyWhenTheComponentIsFreed) {
  auto owner = std::make_unique<TComponent>(nullptr);
  TComponent* child = new TComponent(owner.get());
  TLifeToken ownerLife = owner->LifeToken(), childLife = child->LifeToken();
  TLifeToken copy = childLife;
  EXPECT_TRUE(ownerLife.Alive());
  EXPECT_TRUE(copy.Alive());
  owner.reset();  // frees the child with it
  EXPECT_FALSE(ownerLife.Alive());
  EXPECT_FALSE(childLife.Alive());
  EXPECT_FALSE(copy);
}

TEST(LifeToken, AddressReuseDoesNotRevive) {
  // Placement into the same storage makes the reuse certain instead of likely.
  alignas(TComponent) unsigned char storage[sizeof(TComponent)];
  auto* first = new (storage) TComponent(nullptr);
  TLifeToken life = first->LifeToken();
  first->~TComponent();
  auto* second = new (storage) TComponent(nullptr);
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(second));
  EXPECT_FALSE(life.Alive());
  EXPECT_TRUE(second->LifeToken().Alive());
  second->~TComponent();
}
