// kxResources carries only resources: the logo under ":/images" and the
// compiled Japanese catalog at the resource root.
namespace kestix {
const char *resourcesLibrary()
{
    return "kxResources";
}
} // namespace kestix
