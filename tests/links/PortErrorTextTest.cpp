// Why a port did not open, as the user reads it: in Polish, naming the device, and for a port the
// user may not open the group that owns it.
#include <gtest/gtest.h>

#include <cerrno>
#include <grp.h>
#include <unistd.h>

#include "base/Cp1250.h"
#include "links/DADCommDevices.h"
#include "support/TestSupport.h"

using namespace quorvel;

namespace {

TEST(PortErrorText, NamesTheDeviceTheCauseAndTheOwningGroup) {
  test::TTempDir dir;
  const std::string port = (dir / "ttyQ0").string();
  test::WriteFile(port, "");
  // The device's group decides who may open it; the text names whichever group that is.
  const group* owner = ::getgrnam("dialout");
  if (!owner) owner = ::getgrgid(::getgid());
  ASSERT_NE(owner, nullptr);
  ASSERT_EQ(::chown(port.c_str(), static_cast<uid_t>(-1), owner->gr_gid), 0);
  const struct {
    int Err;
    std::string Text;
  } cases[] = {
      {EACCES, port + ": brak uprawnień; użytkownik musi należeć do grupy " + owner->gr_name + ", do której należy port"},
      {ENOENT, port + ": brak takiego urządzenia"},
      {EWOULDBLOCK, port + ": port jest zajęty przez inny program"},
      {ENOTTY, port + ": to nie jest port szeregowy"},
      {12345, port + ": błąd systemu nr 12345"},
  };
  for (const auto& c : cases) {
    const std::string text = Cp1250ToUtf8(PortOpenErrorText(port, c.Err));
    EXPECT_EQ(text.rfind(c.Text, 0), 0u) << text;
  }
  // COM names stand for the system's devices.
  EXPECT_EQ(Cp1250ToUtf8(PortOpenErrorText("COM1", ENOENT)), "/dev/ttyS0: brak takiego urządzenia");
}

}  // namespace
