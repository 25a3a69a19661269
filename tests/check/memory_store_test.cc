// The tests' fake and the preview's dry run stand on one in-memory store:
// what a run meets on one, it meets on the other.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/dry_run_platform.h"
#include "platform/fake_platform.h"

namespace menuconvert {
namespace {

// Runs short sequences of file calls on two platforms, a plain fake and a dry run laid over a
// second fake, and expects the same text from both. A table row holds a function that makes the
// calls and folds error codes, bytes read back or listed names into one string, so a single
// comparison judges the row. The starting directory is built afresh for each platform in each row,
// so no row sees what another changed. The dry run has one more rule to keep: the disk beneath it
// must look the same after the steps as before them.
std::string Outcome(IoError error) { return "error " + std::to_string(error); }

// "error N", or the whole bytes of `path`.
std::string Read(Platform& platform, const std::string& path) {
  FileHandle file = 0;
  if (const IoError error = platform.OpenForReading(path, &file)) {
    return Outcome(error);
  }
  std::string bytes;
  // Two bytes are fewer than the three of AAA, so a read of such a file needs more than one block
  // and the loop has to join them.
  char buffer[2];
  std::size_t count = 0;
  while (platform.ReadBlock(file, buffer, sizeof buffer, &count) == kNoError &&
         count != 0) {
    bytes.append(buffer, count);
  }
  platform.CloseFile(file);
  return bytes;
}

// Leaves the file open for writing, as a run does while it writes.
IoError Create(Platform& platform, const std::string& path,
               const std::string& bytes) {
  FileHandle file = 0;
  // A refused create returns its own code before any write, so an error 5 in the table is the
  // refusal itself and not a later failure.
  if (const IoError error = platform.CreateForWriting(path, &file)) {
    return error;
  }
  std::size_t written = 0;
  return platform.WriteBlock(file, bytes.data(), bytes.size(), &written);
}

std::string Listing(Platform& platform, const std::string& mask) {
  std::vector<DirectoryEntry> entries;
  if (const IoError error =
          CollectEntries(platform, mask, kAttributeArchive, &entries)) {
    return Outcome(error);
  }
  std::string names;
  // A space follows each name, the last one too, so an expected listing ends in a space.
  for (const DirectoryEntry& entry : entries) names += entry.name + " ";
  return names;
}

void AddMenuDirectory(FakePlatform& platform) {
  platform.AddFile("/menus/a.mnu", "AAA");
  platform.AddFile("/menus/d.mnu", "DDD");
  platform.AddDirectory("/menus/archive");
  platform.AddSymbolicLink("/menus/link", "/menus/d.mnu");
  platform.AddFile("/menus/pipe", "");
  platform.MakeNotRegular("/menus/pipe");
}

struct StoreCase {
  const char* name;
  std::function<std::string(Platform&)> steps;
  std::string outcome;
};

TEST(InMemoryFiles, TheFakeAndTheDryRunFollowOneSetOfRules) {
  // A name of 256 characters is one more than the 255 that common file systems allow.
  const std::string too_long = "/menus/" + std::string(256, 'n');
  const std::vector<StoreCase> cases = {
      {"a missing file is not renamed",
       [](Platform& p) {
         return Outcome(p.RenameNoReplace("/menus/x.mnu", "/menus/y.mnu"));
       },
       "error 2"},
      {"a rename replaces no name",
       [](Platform& p) {
         // a.mnu exists, so the refusal can come from the taken target alone, which is a directory
         // here.
         return Outcome(p.RenameNoReplace("/menus/a.mnu", "/menus/archive"));
       },
       "error -3"},
      {"a rename to a name too long for the system",
       [&](Platform& p) {
         return Outcome(p.RenameNoReplace("/menus/a.mnu", too_long));
       },
       "error 3"},
      {"a file being written is not renamed",
       [](Platform& p) {
         Create(p, "/menus/n.mnu", "N");
         return Outcome(p.RenameNoReplace("/menus/n.mnu", "/menus/m.mnu"));
       },
       "error 5"},
      {"a renamed file is read under its new name only",
       [](Platform& p) {
         p.RenameNoReplace("/menus/a.mnu", "/menus/b.mnu");
         return Read(p, "/menus/b.mnu") + " " + Read(p, "/menus/a.mnu");
       },
       "AAA error 2"},
      {"a missing file is not deleted",
       [](Platform& p) { return Outcome(p.RemoveFile("/menus/x.mnu")); },
       "error 2"},
      {"a directory is not deleted",
       [](Platform& p) { return Outcome(p.RemoveFile("/menus/archive")); },
       "error 5"},
      {"a file being written is not deleted",
       [](Platform& p) {
         Create(p, "/menus/n.mnu", "N");
         return Outcome(p.RemoveFile("/menus/n.mnu"));
       },
       "error 5"},
      {"a deleted file is gone",
       [](Platform& p) {
         p.RemoveFile("/menus/a.mnu");
         return Read(p, "/menus/a.mnu");
       },
       "error 2"},
      {"a file being written is not opened for reading",
       [](Platform& p) {
         Create(p, "/menus/n.mnu", "N");
         return Read(p, "/menus/n.mnu");
       },
       "error 5"},
      // A create never opens what bears the name, whatever it is.
      {"a create refuses a name a file bears, and keeps the file",
       [](Platform& p) {
         p.RenameNoReplace("/menus/a.mnu", "/menus/b.mnu");
         return Outcome(Create(p, "/menus/b.mnu", "N")) + " " +
                Read(p, "/menus/b.mnu");
       },
       "error 5 AAA"},
      {"a create refuses a name a symbolic link bears, and never follows it",
       [](Platform& p) {
         p.RenameNoReplace("/menus/link", "/menus/l.mnu");
         // A create that followed the link would empty d.mnu. Reading DDD there shows that it was
         // left as it was.
         return Outcome(Create(p, "/menus/l.mnu", "N")) + " " +
                Read(p, "/menus/d.mnu");
       },
       "error 5 DDD"},
      {"a create refuses a name a directory bears",
       [](Platform& p) {
         p.RenameNoReplace("/menus/archive", "/menus/n.mnu");
         return Outcome(Create(p, "/menus/n.mnu", "N"));
       },
       "error 5"},
      {"what is not a regular file is not opened for reading",
       [](Platform& p) { return Read(p, "/menus/pipe"); },
       "error 5"},
      {"a missing file gets no attributes",
       [](Platform& p) {
         return Outcome(p.SetAttributeBits("/menus/x.mnu", kAttributeHidden));
       },
       "error 2"},
      {"a file made hidden leaves the listing",
       [](Platform& p) {
         p.SetAttributeBits("/menus/a.mnu", kAttributeHidden);
         return Listing(p, "/menus/*.mnu");
       },
       "d.mnu "},
      {"names made or moved are listed after the others, as they came",
       [](Platform& p) {
         Create(p, "/menus/c.mnu", "C");
         p.RenameNoReplace("/menus/a.mnu", "/menus/b.mnu");
         // a.mnu stood first, yet as b.mnu it comes last: a rename counts as a new arrival, later
         // than the create of c.mnu.
         return Listing(p, "/menus/*.mnu");
       },
       "d.mnu c.mnu b.mnu "},
  };
  for (const StoreCase& store_case : cases) {
    SCOPED_TRACE(store_case.name);
    FakePlatform fake;
    AddMenuDirectory(fake);
    EXPECT_EQ(store_case.steps(fake), store_case.outcome) << "on the fake";
    FakePlatform disk;
    AddMenuDirectory(disk);
    // Taken before the dry run is built, so that a change made by its constructor would show as
    // well.
    const auto before = disk.Snapshot();
    DryRunPlatform dry_run(disk, "/menus/menuconvert");
    EXPECT_EQ(store_case.steps(dry_run), store_case.outcome)
        << "on the dry run";
    EXPECT_EQ(disk.Snapshot(), before) << "the dry run changed the disk";
  }
}

}  // namespace
}  // namespace menuconvert
