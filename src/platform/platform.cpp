// Platform facilities, one narrow interface each, with their Linux backends beside them.
