// An executable that only carries a version record, for reading it back.
int main() {
    return 0;
}
