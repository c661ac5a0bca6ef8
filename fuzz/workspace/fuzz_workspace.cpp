// Fuzz entry for the workspace reader: any bytes go through readWorkspace.
// A refused file gives the default workspace and a reason; a workspace read
// has at most one target, local works that name listed files and found works
// with ids; written again it reads back as the same workspace, and writes the
// same bytes. A difference aborts.
#include "workspace/workspace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "workspace fuzz: %s\n", what);
    std::abort();
}

void checkRead(const WorkspaceReading &r)
{
    if (!r.ok) {
        if (r.error.isEmpty())
            fail("a refused file without a reason");
        if (r.workspace != Workspace())
            fail("a refused file gave a workspace");
        return;
    }
    const Workspace &ws = r.workspace;
    int targets = 0;
    for (const WorkspaceFoundWork &f : ws.found) {
        if (f.id.isEmpty())
            fail("a found work without id");
        targets += f.state.single ? 1 : 0;
    }
    for (const WorkspaceLocalWork &l : ws.local) {
        if (l.file < 0 || l.file >= ws.files.size())
            fail("a local work of no file");
        targets += l.state.single ? 1 : 0;
    }
    if (targets > 1)
        fail("more than one target");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const WorkspaceReading read = readWorkspace(bytes);
    checkRead(read);
    if (!read.ok)
        return 0;
    const QByteArray written = workspaceJson(read.workspace);
    const WorkspaceReading again = readWorkspace(written);
    if (!again.ok || !again.notes.isEmpty())
        fail("a workspace written does not read back");
    if (again.workspace != read.workspace)
        fail("a workspace written reads back as another");
    if (workspaceJson(again.workspace) != written)
        fail("a workspace written twice gives other bytes");
    return 0;
}
