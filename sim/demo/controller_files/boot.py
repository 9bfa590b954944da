# Demo stand-in for the controller's boot.py: the real controller program comes from its maker.
print("Reefcanvas demo controller: boot.py ran")
