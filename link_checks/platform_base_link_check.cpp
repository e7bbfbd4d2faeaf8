// Linked with every object of the platform base and nothing above it: the build fails
// when a base file names a function of a higher layer. Never run.
int main() { return 0; }
