# Both source packages' rules include this (scripts/build-deb.sh copies it
# into debian/). dpkg-deb lowers a later file time to SOURCE_DATE_EPOCH, the
# changelog's, but keeps an earlier one, so a build that runs before the
# release's own time would carry its clock into the .deb. Every file of
# every package gets that one time.
execute_before_dh_builddeb:
	for package in $$(dh_listpackages); do \
	  find debian/$$package -exec touch --no-dereference --date=@$${SOURCE_DATE_EPOCH:?} {} + ; \
	done
