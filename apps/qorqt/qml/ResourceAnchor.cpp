// The resources of this library are object files of their own; this file only gives the library a body.
namespace Brannor::Velk {
int qorqtQmlResourceAnchor() { return 0; }
}  // namespace Brannor::Velk
