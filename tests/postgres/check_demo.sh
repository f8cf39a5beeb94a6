#!/usr/bin/env bash
# Installs the stand-in hospital database with demo data into a database of its own on the
# test server and checks that the data hangs together: the stay list's totals are the sums
# of the stays' lines, the stored schema password unscrambles, the bootstrap role sees only
# what it may, and a recorded deduction reads back through the cost view.
#   check_demo.sh PASSWD_TOOL
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for v in RZ_TEST_PGHOST RZ_TEST_PGPORT RZ_TEST_PGUSER RZ_TEST_PGPASSWORD \
         RZ_TEST_SCHEMA_PASSWORD RZ_TEST_BOOT_PASSWORD; do
  [ -n "${!v:-}" ] || { echo "FAIL: $v is not set (run through scripts/test)"; exit 1; }
done
export PGHOST=$RZ_TEST_PGHOST PGPORT=$RZ_TEST_PGPORT PGUSER=$RZ_TEST_PGUSER \
       PGPASSWORD=$RZ_TEST_PGPASSWORD
db=rz_demo_check_$$
cleanup() { psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $db" >/dev/null 2>&1 || true; }
trap cleanup EXIT

"$root/db/postgres/install" --database "$db" --scale 1 --passwd-tool "$tool" \
  --schema-password "$RZ_TEST_SCHEMA_PASSWORD" --boot-password "$RZ_TEST_BOOT_PASSWORD" >/dev/null

failures=0
check() { # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "PASS: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures+1)); fi
}
q() { psql -X -At -v ON_ERROR_STOP=1 -d "$db" -c "$1"; }
as_owner() { PGUSER=vm_Hospital PGPASSWORD=$RZ_TEST_SCHEMA_PASSWORD psql -X -At -v ON_ERROR_STOP=1 -d "$db" -c "$1"; }
as_boot() { PGUSER=rz_boot PGPASSWORD=$RZ_TEST_BOOT_PASSWORD psql -X -At -d "$db" -c "$1" 2>&1; }

check "demo has insured discharged stays" t "$(as_owner "select count(*) > 100 from vw_yb_zyfyd0")"
check "stay totals equal the sums of their lines" 0 "$(as_owner "
  select count(*) from vw_yb_zyfyd0 s
   where s.HJJE00 <> (select coalesce(sum(l.HJJE00), 0) from vw_zy_ybfymx l where l.ZYID00 = s.ZYID00)")"
check "outpatient documents carry their lines" 0 "$(as_owner "
  select count(*) from vw_yb_mzidfy v where v.HJJE00 < 0 or v.HJJE00 <> v.ZFJE00 + v.JZJE00")"

form=$(as_owner "select SJKKL0 from XT_DBMS00 where SYZT00='1' and upper(SJKYH0)='VM_HOSPITAL'")
check "schema password unscrambles" "text: $RZ_TEST_SCHEMA_PASSWORD" "$("$tool" unsalt "$form" | sed -n 2p)"
check "its salt is the hospital" 1 "$(as_owner "select count(*) from XT_YYXX00 where YYID00 = '$("$tool" unsalt "$form" | sed -n 1p | cut -c7-)'")"

check "bootstrap role reads XT_DBMS00" 1 "$(as_boot "select count(*) from XT_DBMS00")"
case "$(as_boot "select count(*) from BM_YGBM00")" in
  *"permission denied"*) check "bootstrap role cannot read staff" denied denied ;;
  *) check "bootstrap role cannot read staff" denied allowed ;;
esac
check "bootstrap role writes the connection log" "INSERT 0 1" "$(as_boot "insert into vm_Hospital.XT_XTLJ00(IP0000,XTDM00,PROGRAM,SID000,serial,LJRQ00,LJSJ00,BZ0000) select '127.0.0.1','Q','x','1','1',to_char(sysdate(),'YYYYMMDD'),to_char(sysdate(),'HH24:MI:SS'),'check' from dual")"

# A deduction recorded for one charge item of one stay reads back once through the lines view.
read -r zyid xmbh <<<"$(as_owner "select ZYID00, XMBH00 from vw_zy_ybfymx where XMBZ00 = 1 group by ZYID00, XMBH00 having count(*) > 1 order by 1, 2 limit 1" | tr '|' ' ')"
readback=$(PGUSER=vm_Hospital PGPASSWORD=$RZ_TEST_SCHEMA_PASSWORD psql -X -At -q -v ON_ERROR_STOP=1 -d "$db" <<SQL
begin;
select SP_YB_UPDATETCJE(VZYID00 => $zyid, VXMBH00 => $xmbh, VXMBZ00 => 1, VTCJE00 => 12.34) \\gset
select sum(nvl(TCJE00, 0)) from vw_zy_ybfymx where ZYID00 = $zyid and XMBH00 = $xmbh and XMBZ00 = 1;
rollback;
SQL
)
check "deduction reads back on one line of the item" "12.34" "$readback"
if [ "$failures" -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "all demo database checks passed"
