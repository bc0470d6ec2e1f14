/*
 * Checks a screen alone and against the fixture's script manager and host: the values it has
 * before any creation, BaseCreate making a script only when given a script file and Destroy
 * releasing it once, a script that cannot be made failing both BaseCreate and Create, and Create
 * giving the screen a sound manager that the host lists until the screen is deleted, with a music
 * file streamed as the sound named Music. Each test that needs the manager or the host's screen
 * size calls Open first.
 */
#include "engine/world/screen.h"

#include <gtest/gtest.h>

#include "engine/audio/sound_manager_ex.h"
#include "tests/engine/world/world_test_util.h"

using namespace world_test;

namespace {

using WorldScreenTest = WorldFixture;

TEST_F(WorldScreenTest, ConstructedScreenHasDefaults) {
  CScreen screen;
  EXPECT_EQ(screen.GetScriptHandle(), -1);
  EXPECT_EQ(screen.GetWidth(), 640);
  EXPECT_EQ(screen.GetHeight(), 480);
  EXPECT_FLOAT_EQ(screen.GetVolume(), 100.0f);
  EXPECT_EQ(screen.GetSoundManager(), nullptr);
  EXPECT_EQ(screen.GetScriptManager(), nullptr);
  // Before any creation, Load and the sprite operations fail; StopAnimSprite gives 0 here, where
  // the scene gives -1 for a missing sprite.
  EXPECT_FALSE(screen.Load());
  EXPECT_FALSE(screen.PlayAnimSprite("s", "a", 0));
  EXPECT_FALSE(screen.PlayAnimSpriteNoTimeReset("s", "a", 0));
  EXPECT_EQ(screen.StopAnimSprite("s"), 0);
  EXPECT_FALSE(screen.PauseAnimSprite("s", true));
}

TEST_F(WorldScreenTest, WithoutScriptFileThereIsNoScript) {
  Open();
  // The count taken before creation shows that a screen without a script file leaves the manager's
  // scripts as they were once it is destroyed.
  const size_t scripts = manager_->GetScriptCount();
  CScreen screen;
  ASSERT_TRUE(screen.BaseCreate("Gallery", nullptr, 80.0f));
  EXPECT_EQ(screen.GetName(), "Gallery");
  EXPECT_FLOAT_EQ(screen.GetVolume(), 80.0f);
  EXPECT_EQ(screen.GetWidth(), 800);  // the core's screen from creation on
  EXPECT_EQ(screen.GetHeight(), 600);
  EXPECT_EQ(screen.GetScriptHandle(), -1);
  EXPECT_EQ(screen.GetScriptManager(), manager_.get());
  screen.Destroy();
  EXPECT_EQ(manager_->GetScriptCount(), scripts);
  EXPECT_FALSE(Logged("CScriptManager")) << Log();
}

TEST_F(WorldScreenTest, TheScriptLivesWithTheScreenAndDiesOnce) {
  Open();
  PutScript("scp\\Gallery.scp", "GALLERY = {}\nfunction GALLERY.Initialize() Started = 1 end\n");
  const size_t scripts = manager_->GetScriptCount();
  CScreen screen;
  ASSERT_TRUE(screen.BaseCreate("Gallery", "scp\\Gallery.scp", 100.0f)) << Log();
  const int32_t handle = screen.GetScriptHandle();
  ASSERT_NE(handle, -1);
  EXPECT_EQ(screen.GetScriptFile(), "scp\\Gallery.scp");
  ASSERT_NE(manager_->GetScript(handle), nullptr);
  EXPECT_EQ(Text("Started"), "<nil>");  // creation does not run Initialize
  screen.RequestClose();
  EXPECT_TRUE(screen.IsCloseRequested());
  screen.Destroy();
  // Destroy also clears the close request, so a destroyed screen is not left waiting to close.
  EXPECT_FALSE(screen.IsCloseRequested());
  EXPECT_EQ(manager_->GetScript(handle), nullptr);
  EXPECT_EQ(manager_->GetScriptCount(), scripts);
  ClearLog();
  screen.Destroy();  // nothing left to destroy: the manager hears nothing
  EXPECT_EQ(Log(), "");
}

TEST_F(WorldScreenTest, AScriptThatCannotBeMadeFailsTheCreation) {
  Open();
  CScreen screen;
  EXPECT_FALSE(screen.BaseCreate("Lost", "scp\\Missing.scp", 100.0f));
  EXPECT_EQ(screen.GetScriptHandle(), -1);
  CScreen other;
  // Create fails through its base call, and only then is the error below logged.
  EXPECT_FALSE(other.Create("Lost", "scp\\Missing.scp", "", 100.0f));
  EXPECT_TRUE(Logged("Erreur( CScreen \\ Create ) : Erreur appel fonction de base invalide !")) << Log();
}

TEST_F(WorldScreenTest, CreateOwnsARegisteredSoundManager) {
  Open();
  {
    CScreen screen;
    ASSERT_TRUE(screen.Create("Menu", nullptr, "", 100.0f));
    ASSERT_NE(screen.GetSoundManager(), nullptr);
    // The host keeps every sound manager registered with it, so this screen's manager must be its
    // only entry.
    ASSERT_EQ(host_.soundManagers.size(), 1u);
    EXPECT_EQ(host_.soundManagers[0], screen.GetSoundManager());
    EXPECT_FALSE(screen.GetSoundManager()->HasSound("Music"));  // no music file, no sound
  }
  // Deleting the screen takes its manager off the core's list.
  EXPECT_TRUE(host_.soundManagers.empty());
}

TEST_F(WorldScreenTest, MusicIsStreamedAsTheScreensAmbientSound) {
  Open();
  CScreen screen;
  // The stream is made whether or not it can start playing at once.
  EXPECT_TRUE(screen.Create("Menu", nullptr, "mus\\Theme.ogg", 100.0f)) << Log();
  CSound* music = screen.GetSoundManager()->GetNameSnd("Music");
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->IsStreamed());
  EXPECT_EQ(static_cast<int>(music->GetCategory()), 2);
}

}  // namespace
