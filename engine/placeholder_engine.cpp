// Keeps the engine library non-empty until its first sources arrive.
namespace lw { int EngineLibraryAnchor = 0; }
