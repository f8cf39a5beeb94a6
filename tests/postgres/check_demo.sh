#!/usr/bin/env bash
# Installs the stand-in hospital database with demo data into a database of its own on the
# test server and checks that the data hangs together: the stay list's totals are the sums
# of the stays' lines, the stored schema password unscrambles, the bootstrap role sees only
# what it may, a recorded deduction reads back through the cost view; visits, settlements and
# their details add up, the planted cases are there, and the comparison, analysis, income
# report and statistics statements run on the demo with figures that agree.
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

"$root/db/postgres/install" --database "$db" --scale 1 --base-date 20250615 --passwd-tool "$tool" \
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
# ---------------------------------------------------------------- visits and settlements
# Base date 20250615: the demo covers the 730 days 20230617 .. 20250615.
owner_script() { PGUSER=vm_Hospital PGPASSWORD=$RZ_TEST_SCHEMA_PASSWORD psql -X -At -q -v ON_ERROR_STOP=1 -d "$db"; }

check "ten thousand visits per scale unit, about ten cost lines each" "10000|t" "$(as_owner "
  select count(*), (select count(*) from vw_mz_ghfymx) between 90000 and 110000 from SF_BRXXB0")"
check "demo dates lie in the two years up to the base date" "20230617|20250615|20230617|20250615" "$(as_owner "
  select min(GHRQ00), max(GHRQ00), (select min(JZRQ00) from SF_JZB000),
         greatest((select max(JZRQ00) from SF_JZB000), (select max(CYRQ00) from ZY_BRXXB0)) from SF_BRXXB0")"
check "a document's drug cost lines carry its prescriptions" 0 "$(as_owner "
  select count(*) from (select DJH000, sum(HJJE00) hj, sum(ZFJE00) zf from SF_FYMX00 where YPBZ00 = '1' group by 1) a
    full join (select c.DJH000, sum(m.HJJE00) hj, sum(m.ZFJE00) zf from YF_MZCF00 c join YF_MZCFMX m on m.CFLSH0 = c.CFLSH0
                group by 1) b on b.DJH000 = a.DJH000
   where (a.hj, a.zf) is distinct from (b.hj, b.zf)")"
check "every insured visit is settled as its documents add up" 0 "$(as_owner "
  select count(*) from (select GHID00, sum(HJJE00) hj, sum(JZJE00) jz, sum(ZFJE00) zf from vw_yb_mzidfy group by 1) v
    full join (select MZID00, sum(HJJE00) hj, sum(TCJJZF + SBTCJJ) jz, sum(GRZHZF + SBGRZH + ZFJE00) zf
                 from SF_JZB000 group by 1) s on s.MZID00 = v.GHID00
   where (v.hj, v.jz, v.zf) is distinct from (s.hj, s.jz, s.zf)")"
check "every settled stay is booked as the stay list shows it" 0 "$(as_owner "
  select count(*) from (select * from vw_yb_zyfyd0 where ZYZT00 = '2') v
    full join (select ZYID00, sum(HJJE00) hj, sum(TCJJZF + SBTCJJ) tc, sum(GRZHZF + SBGRZH) gr, sum(ZFJE00) zf
                 from ZY_JZB000 group by 1) s on s.ZYID00 = v.ZYID00
   where (v.HJJE00, v.TCJJZF, v.GRZHZF, v.ZFJE00) is distinct from (s.hj, s.tc, s.gr, s.zf)")"
check "settlement amounts add up" 0 "$(as_owner "
  select count(*) from (select HJJE00, TCJJZF, GRZHZF, SBTCJJ, SBGRZH, ZFJE00 from SF_JZB000 union all
                        select HJJE00, TCJJZF, GRZHZF, SBTCJJ, SBGRZH, ZFJE00 from ZY_JZB000) j
   where HJJE00 <> TCJJZF + GRZHZF + SBTCJJ + SBGRZH + ZFJE00")"
check "settlement details add up to their settlements" "0 0" "$(as_owner "
  select count(*) from (select JZDH00, HJJE00 from SF_JZB000) b
    left join (select JZDH00, sum(XMJE00) s from SF_JZMX00 group by 1) d on d.JZDH00 = b.JZDH00
   where d.s is distinct from b.HJJE00") $(as_owner "
  select count(*) from (select JZDH00, HJJE00 from ZY_JZB000) b
    left join (select JZDH00, sum(XMJE00) s from ZY_JZMX00 group by 1) d on d.JZDH00 = b.JZDH00
   where d.s is distinct from b.HJJE00")"
check "settled patients have an insurance id, the others '0'" "0|t" "$(as_owner "
  select count(*), (select count(*) from BM_BRXXB0 where YBID00 = '0') > 0
    from (select BRID00 from SF_JZB000 union select BRID00 from ZY_JZB000) s
    join BM_BRXXB0 p using (BRID00) where coalesce(p.YBID00, '0') = '0'")"
check "insured visits and stays are insured with the patient's centre" 0 "$(as_owner "
  select count(*) from (select BRID00, YBLB00 from SF_BRXXB0 union select BRID00, YBLB00 from ZY_BRXXB0) v
    join BM_BRXXB0 p using (BRID00) where v.YBLB00 is not null and p.YBLB00 is not null and v.YBLB00 <> p.YBLB00")"
check "planted: settlements made again, stays without ward, special diseases, provincial off-site, no doctor, rural scheme" \
  "t|t|t|t|t|t|t" "$(as_owner "
  select (select count(*) from SF_JZB000 where JSLX00 = '2') > 0, (select count(*) from ZY_JZB000 where JSLX00 = '2') > 0,
         (select count(*) from ZY_JZB000 where JZBQH0 is null) > 0,
         (select count(*) from XT_YBTSBZ t join SF_JZB000 j on j.JZDH00 = t.JZDH00 and j.SBTCJJ <> 0) > 0,
         (select count(*) from ZY_BRXXB0 z join IC_YBBRLB c on c.YBLB00 = z.YBLB00 and c.YBZXLB = '1' and c.SFXNH0 = '3') > 0,
         (select count(*) from SF_BRXXB0 where JZYSXM is null and YBLB00 is not null) > 0,
         (select count(*) from ZY_BRXXB0 where BRFB00 = 4) > 0")"

# ---------------------------------------------------------------- comparison
# A centre's sheet derived from the hospital's settlements of May, with three planted
# differences: a patient-day missing, one off by 0.01, one the hospital does not know.
check "outpatient comparison finds exactly the planted differences" "2|2" "$(owner_script <<'SQL'
begin;
insert into XT_MZYBSJ_TEMP00 (temp04, temp05, temp07, temp08, temp11, temp25, name00)
select n.ybid00, n.brxm00, sum(h.grzhzf), sum(h.tcjjzf), sum(h.hjje00), h.jzrq00, 'demo$'
  from sf_jzb000 h join bm_brxxb0 n on n.brid00 = h.brid00 join ic_ybbrlb m on m.yblb00 = h.yblb00
 where m.ybmc00 = '市职工医保' and h.jzrq00 between '20250501' and '20250531'
 group by h.jzrq00, n.ybid00, n.brxm00;
delete from XT_MZYBSJ_TEMP00 where (temp25, temp04) =
  (select temp25, temp04 from XT_MZYBSJ_TEMP00 where name00 = 'demo$' order by 1, 2 limit 1);
update XT_MZYBSJ_TEMP00 set temp11 = to_number(temp11) + 0.01 where (temp25, temp04) =
  (select temp25, temp04 from XT_MZYBSJ_TEMP00 where name00 = 'demo$' order by 1, 2 limit 1);
insert into XT_MZYBSJ_TEMP00 (temp04, temp05, temp07, temp08, temp11, temp25, name00)
values ('35029999999999', '外院病人', '0', '88', '100', '20250510', 'demo$');
select (select count(*) from (select sum(h.hjje00) hjje00,sum(h.grzhzf) grzhzf,sum(h.tcjjzf) tcjjzf, trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00, trim(n.ybid00) ybid00 from sf_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m where h.yblb00=m.yblb00 and  h.brid00=n.brid00 and m.ybmc00='市职工医保' and n.ybid00<>'0' and h.jzrq00>='20250501' and h.jzrq00<='20250531' group by h.jzrq00,n.ybid00,n.brxm00 having sum(h.hjje00)<>0 except select sum(to_number(a.temp11)) hjje00,sum(to_number(a.temp07)) grzhzf,sum(to_number(a.temp08)) tcjjzf, trim(a.temp25) jzrq00, trim(temp05) brxm00,trim(temp04) ybid00 from XT_MZYBSJ_TEMP00 a where  a.temp25>='20250501' and a.temp25<='20250531' and name00='demo$' group by trim(a.temp25) , trim(temp05) ,trim(temp04) having sum(to_number(a.temp11))<>0) x)
       || '|' ||
       (select count(*) from (select sum(to_number(a.temp11)) hjje00,sum(to_number(a.temp07)) grzhzf,sum(to_number(a.temp08)) tcjjzf, trim(a.temp25) jzrq00, trim(temp05) brxm00,trim(temp04) ybid00 from XT_MZYBSJ_TEMP00 a where  a.temp25>='20250501' and a.temp25<='20250531' and name00='demo$' group by trim(a.temp25) , trim(temp05) ,trim(temp04) having sum(to_number(a.temp11))<>0 except  select sum(h.hjje00) hjje00,sum(h.grzhzf) grzhzf,sum(h.tcjjzf) tcjjzf, trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00, trim(n.ybid00) ybid00 from sf_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m where h.yblb00=m.yblb00 and  h.brid00=n.brid00 and m.ybmc00='市职工医保' and n.ybid00<>'0' and h.jzrq00>='20250501' and h.jzrq00<='20250531' group by h.jzrq00,n.ybid00,n.brxm00 having sum(h.hjje00)<>0 ) x);
rollback;
SQL
)"
# The inpatient sheet compares texts: a total written with more decimals is a difference.
check "inpatient comparison finds the planted differences in all three grids" "2|1|1" "$(owner_script <<'SQL'
begin;
insert into XT_ZYYBSJ_TEMP00 (temp03, temp06, temp07, temp10, temp11, temp14, name00)
select h.jzrq00, n.brxm00, n.ybid00, to_char(sum(h.grzhzf)), to_char(sum(h.tcjjzf)), to_char(sum(h.hjje00)), 'demo$'
  from zy_jzb000 h join bm_brxxb0 n on n.brid00 = h.brid00 join ic_ybbrlb m on m.yblb00 = h.yblb00
 where m.ybmc00 = '市职工医保' and h.jzrq00 between '20250101' and '20250531'
 group by h.jzrq00, n.ybid00, n.brxm00;
update XT_ZYYBSJ_TEMP00 set temp14 = temp14 || case when temp14 like '%.%' then '0' else '.00' end
 where (temp03, temp07) = (select temp03, temp07 from XT_ZYYBSJ_TEMP00 where name00 = 'demo$' order by 1, 2 limit 1);
delete from XT_ZYYBSJ_TEMP00 where (temp03, temp07) =
  (select temp03, temp07 from XT_ZYYBSJ_TEMP00 where name00 = 'demo$' order by 1, 2 offset 1 limit 1);
select (select count(*) from (select to_char(sum(h.hjje00)) hjje00,to_char(sum(h.grzhzf)) grzhzf,to_char(sum(h.tcjjzf)) tcjjzf,  trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00, trim(n.ybid00) ybid00  from zy_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m   where h.yblb00=m.yblb00 and  h.brid00=n.brid00   and m.ybmc00='市职工医保' and n.ybid00<>'0' and h.jzrq00>='20250101' and h.jzrq00<='20250531'   group by h.jzrq00,n.ybid00,n.brxm00  except  select a.temp14 hjje00,a.temp10 grzhzf,a.temp11 tcjjzf,  trim(a.temp03) jzrq00, trim(temp06) brxm00,trim(temp07) ybid00 from XT_ZYYBSJ_TEMP00 a  where  a.temp03>='20250101' and a.temp03<='20250531' and name00='demo$') x)
       || '|' ||
       (select count(*) from (  select a.temp14 hjje00,a.temp10 grzhzf,a.temp11 tcjjzf,  trim(a.temp03) jzrq00, trim(temp06) brxm00,trim(temp07) ybid00 from XT_ZYYBSJ_TEMP00 a  where  a.temp03>='20250101' and a.temp03<='20250531' and name00='demo$' except  select to_char(sum(h.hjje00)) hjje00, to_char(sum(h.grzhzf)) grzhzf,to_char(sum(h.tcjjzf)) tcjjzf,  trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00, trim(n.ybid00) ybid00   from zy_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m  where h.yblb00=m.yblb00 and   h.brid00=n.brid00   and m.ybmc00='市职工医保' and n.ybid00<>'0' and h.jzrq00>='20250101' and h.jzrq00<='20250531'  group by h.jzrq00,n.ybid00,n.brxm00 ) x)
       || '|' ||
       (select count(*) from (select trim(to_char(sum(h.hjje00))) hjje00,trim(to_char(sum(h.grzhzf))) grzhzf,to_char(sum(h.tcjjzf)) tcjjzf,  trim(h.jzrq00) jzrq00,trim(n.brxm00) brxm00, trim(n.ybid00) ybid00  from zy_jzb000 h ,bm_brxxb0 n,ic_ybbrlb m   where h.yblb00=m.yblb00 and  h.brid00=n.brid00   and m.ybmc00='市职工医保' and n.ybid00<>'0' and h.jzrq00>='20250101' and h.jzrq00<='20250531'   group by h.jzrq00,n.ybid00,n.brxm00  ) A , (select a.temp14 ybhjje00,a.temp10 ybgrzhzf,a.temp11 ybtcjjzf,  trim(a.temp03) jzrq00, trim(temp07) ybid00 from XT_ZYYBSJ_TEMP00 a  where  a.temp03>='20250101' and a.temp03<='20250531' and name00='demo$' ) B  Where A.ybid00=B.ybid00 and A.jzrq00=B.jzrq00 and (A.hjje00<>B.ybhjje00 or A.grzhzf<>B.ybgrzhzf or A.tcjjzf<>B.ybtcjjzf));
rollback;
SQL
)"

# ---------------------------------------------------------------- cost analysis
# The per-period views redefined as the windows do; the categories add up to the totals,
# and the totals to the insurance's and the patients' parts.
check "outpatient analysis by patient adds up" "t|t|t" "$(owner_script <<'SQL'
begin;
create or replace view vw_sf_jzmx01 as  select  a.jzdh00, sum(decode(xmbh00,1::numeric ,xmje00,0)) xyf000, sum(decode(xmbh00,2::numeric ,xmje00,0)) cyf000, sum(decode(xmbh00,3::numeric ,xmje00,0)) zyf000, sum(decode(xmbh00,4::numeric ,xmje00,0)) ghf000, sum(decode(xmbh00,5::numeric ,xmje00,0)) cwf000, sum(decode(xmbh00,6::numeric ,xmje00,0)) zcf000, sum(decode(xmbh00,8::numeric ,xmje00,0)) jcf000, sum(decode(xmbh00,9::numeric ,xmje00,0)) hyf000, sum(decode(xmbh00,10::numeric,xmje00,0)) zlf000, sum(decode(xmbh00,11::numeric,xmje00,0)) ssf000, sum(decode(xmbh00,12::numeric,xmje00,0)) jhf000, sum(decode(xmbh00,13::numeric,xmje00,0)) qtf000, sum(decode(xmbh00,14::numeric,xmje00,0)) MRI000, sum(decode(xmbh00,15::numeric,xmje00,0)) CT0000, sum(decode(xmbh00,16::numeric,xmje00,0)) ccf000, sum(decode(xmbh00,17::numeric,xmje00,0)) syf000, sum(decode(xmbh00,18::numeric,xmje00,0)) sxf000, sum(decode(xmbh00,19::numeric,xmje00,0)) mzf000, sum(decode(xmbh00,20::numeric,xmje00,0)) mzxgf0, sum(decode(xmbh00,21::numeric,xmje00,0)) qtylf0 from sf_jzmx00 a,sf_jzb000 b where a.jzdh00=b.jzdh00 and b.jzrq00>='20250501' and  b.jzrq00<='20250531' group by a.jzdh00 ;
select sum(hjje00) = sum(xyf000+cyf000+zyf000+zcf000+ghf000+cwf000+jcf000+hyf000+zlf000+ssf000+jhcf00+qtf000+mrif00+ctf000+ccf000+syf000+sxf000+mzf000+mzxgf0+qtylf0)
       and sum(hjje00) > 0,
       sum(hjje00) = sum(ybzfje + zfje00),
       count(*) = (select count(distinct mzid00) from sf_jzb000 j join sf_brxxb0 g on g.ghid00 = j.mzid00
                    where j.yblb00 = '0101' and g.jzysxm is not null and j.jzrq00 between '20250501' and '20250531')
  from (select d.jzysxm ,d.XM0000 brxm00, d.ghid00 ghid00, sum(c.xyf000) xyf000,sum(c.cyf000) cyf000,sum(c.zyf000) zyf000, sum(c.zcf000) zcf000,sum(ghf000) ghf000,sum(cwf000) cwf000, sum(c.jcf000) jcf000,sum(c.hyf000) hyf000,sum(c.zlf000) zlf000, sum(c.ssf000) ssf000,sum(c.jhf000) jhcf00,sum(c.qtf000) qtf000, sum(c.mri000) mrif00, sum(c.ct0000) ctf000,sum(c.ccf000) ccf000, sum(c.syf000) syf000, sum(c.sxf000) sxf000,sum(c.mzf000) mzf000, sum(c.mzxgf0) mzxgf0,sum(c.qtylf0) qtylf0,sum(a.hjje00) hjje00, sum(a.tcjjzf+a.grzhzf+SBGRZH+SBTCJJ) ybzfje,sum(a.zfje00) zfje00 from  sf_jzb000 a,vw_sf_jzmx01 c,sf_BRXXB0 d
 where  d.ghID00=a.mzID00 and a.jzdh00=c.jzdh00 and d.jzysxm is not null 
 and a.yblb00='0101'
 and a.jzrq00>='20250501' and a.jzrq00<='20250531' group by d.ghid00,d.xm0000,d.jzysxm ) r;
rollback;
SQL
)"
check "outpatient analysis by doctor and by special disease" "t|t" "$(as_owner "
  select sum(jzrc00) >= count(*) and sum(Hjje00) > 0,
         (select count(*) from (select a.jzysxm from sf_brxxb0 a,sf_jzb000 b ,xt_ybtsbz c where a.ghid00=b.mzid00 and b.yblb00='0101' and a.jzysxm is not null and b.mzid00=c.ghid00 and b.jzdh00=c.jzdh00 and c.TSBZBH in (select bh0000 from bm_tsbzb0) and b.jzrq00>='20250101' and b.jzrq00<='20250531' group by a.jzysxm) s) > 0
    from (select jzysxm,Hjje00,round(hjje00/jzrc00,2) rjfy00,ybzf00,grzf00,jzrc00 from  (select a.jzysxm,sum(b.HJJE00) Hjje00,count(a.ghid00) jzrc00,sum(b.tcjjzf+b.grzhzf) ybzf00,sum(b.zfje00) grzf00  from sf_brxxb0 a,sf_jzb000 b where a.ghid00=b.mzid00 and b.yblb00='0101' and a.jzysxm is not null and b.jzrq00>='20250501' and b.jzrq00<='20250531' group by a.jzysxm) x) r")"
check "inpatient analysis by patient and by ward add up" "t|t|t" "$(owner_script <<'SQL'
begin;
create or replace view vw_zy_jzmx00_temp as  select  a.jzdh00, sum(decode(xmbh00,1::numeric ,xmje00,0)) xyf000, sum(decode(xmbh00,2::numeric ,xmje00,0)) cyf000, sum(decode(xmbh00,3::numeric ,xmje00,0)) zyf000, sum(decode(xmbh00,5::numeric ,xmje00,0)) cwf000, sum(decode(xmbh00,6::numeric ,xmje00,0)) zcf000, sum(decode(xmbh00,7::numeric ,xmje00,0)) hlf000, sum(decode(xmbh00,8::numeric ,xmje00,0)) jcf000, sum(decode(xmbh00,9::numeric ,xmje00,0)) hyf000, sum(decode(xmbh00,10::numeric,xmje00,0)) zlf000, sum(decode(xmbh00,11::numeric,xmje00,0)) ssf000, sum(decode(xmbh00,12::numeric,xmje00,0)) jhf000, sum(decode(xmbh00,13::numeric,xmje00,0)) qtf000, sum(decode(xmbh00,14::numeric,xmje00,0)) MRI000, sum(decode(xmbh00,15::numeric,xmje00,0)) CT0000, sum(decode(xmbh00,16::numeric,xmje00,0)) ccf000, sum(decode(xmbh00,17::numeric,xmje00,0)) syf000, sum(decode(xmbh00,18::numeric,xmje00,0)) sxf000, sum(decode(xmbh00,19::numeric,xmje00,0)) mzf000, sum(decode(xmbh00,20::numeric,xmje00,0)) mzxgf0, sum(decode(xmbh00,21::numeric,xmje00,0)) qtylf0 from zy_jzmx00 a,zy_jzb000 b where a.jzdh00=b.jzdh00 and b.jzrq00>='20250101' and  b.jzrq00<='20250531' group by a.jzdh00 ;
select sum(hjje00) = sum(xyf000+cyf000+zyf000+zcf000+hlf000+cwf000+jcf000+hyf000+zlf000+ssf000+jhcf00+qtf000+mrif00+ctf000+ccf000+syf000+sxf000+mzf000+mzxgf0+qtylf0)
       and sum(hjje00) > 0,
       sum(hjje00) = sum(ybzfje + zfje00),
       (select bool_and(bmmc00 is not null) and sum(hjje00) = sum(ybzf00 + zfje00) and sum(hjje00) > 0
          from (select (select bmmc00 from bm_bmbm00 where bmbh00=a.bqh000) bmmc00, a.zyrc00,a.hjje00,a.ybzf00,a.zfje00,round(a.hjje00/a.zyrc00,2) rjfy00  from ( select a.jzbqh0 bqh000, count(distinct a.zyid00) zyrc00,        sum(a.hjje00) hjje00,sum(a.grzhzf+a.tcjjzf+a.sbgrzh+a.sbtcjj) ybzf00,        sum(a.zfje00) zfje00 from zy_jzb000 a,zy_brxxb0 b where a.zyid00=b.zyid00  and a.yblb00='0101' and a.jzrq00>='20250101' and a.jzrq00<='20250531' and a.jzbqh0 is not null group by a.jzbqh0) a) w)
  from (select d.XM0000 brxm00, d.zyid00 zyid00, sum(c.xyf000) xyf000,sum(c.cyf000) cyf000,sum(c.zyf000) zyf000, sum(c.zcf000) zcf000,sum(hlf000) hlf000,sum(cwf000) cwf000, sum(c.jcf000) jcf000,sum(c.hyf000) hyf000,sum(c.zlf000) zlf000, sum(c.ssf000) ssf000,sum(c.jhf000) jhcf00,sum(c.qtf000) qtf000, sum(c.mri000) mrif00, sum(c.ct0000) ctf000,sum(c.ccf000) ccf000, sum(c.syf000) syf000, sum(c.sxf000) sxf000,sum(c.mzf000) mzf000, sum(c.mzxgf0) mzxgf0,sum(c.qtylf0) qtylf0,sum(a.hjje00) hjje00, sum(a.TCJJZF+a.GRZHZF+SBGRZH+SBTCJJ) ybzfje,sum(a.ZFJE00) zfje00 from  zy_jzb000 a,vw_zy_jzmx00_temp c,zy_BRXXB0 d
 where  d.zyid00=a.zyid00 and a.jzdh00=c.jzdh00 
 and a.yblb00='0101'
 and a.jzrq00>='20250101' and a.jzrq00<='20250531' group by d.zyid00,d.xm0000 ) r;
rollback;
SQL
)"

# ---------------------------------------------------------------- income reports
# The income reports read the fee lines with bills, patients, charge and invoice items; their
# unqualified KDKS00 and XMBH00 must name one column. A month's income of big centre 01 with
# report rights applied equals the month's lines of the audit views.
check "inpatient income of May as the audit view has it" "t" "$(as_owner "
  select (select sum(hjje00) from (select 1 flag00,kdks00,sum(d.HJJE00)hjje00,sum(decode(sign(xmbh00-9999999990),1::numeric,d.HJJE00,0))ypfy00, sum(decode(sign(xmbh00-9999999990),1::numeric,0,d.HJJE00))zlfy00,sum(decode(instr(f.XMMC00,'检查'),0,0,d.HJJE00))jcfy00, sum(decode(e.JSXM00,'2',d.HJJE00,0))hcfy00 from zy_fymx00 d,BM_YYSFXM e,BM_FPXM00 f,zy_brfy00 g,zy_brxxb0 h where d.djh000=g.djh000 and g.zyid00=h.zyid00 and d.xmbh00=e.sfxmid and e.zyfpid=f.fpxmid and d.czrq00 between '20250501' and '20250531'  and (h.yblb00,h.fbbh00) in (select yblb00,fbbh00 from ic_ybbrlb where 1=1  and ybzxlb='01') and instr(','||'01,02,03,1'||',',','||h.ybzxlb||',')>0 and instr(','||'201,202,203,204,205,206,207,208,209,210,211,212'||',',','||d.kdks00||',')>0 group by kdks00) x)
       = (select sum(l.HJJE00) from vw_zy_ybfymx l join ZY_BRXXB0 z on z.ZYID00 = l.ZYID00
           join IC_YBBRLB c on c.YBLB00 = z.YBLB00 where c.YBZXLB = '01' and l.CZRQ00 between '20250501' and '20250531')")"
check "outpatient income of May as the audit view has it" "t" "$(as_owner "
  select (select sum(hjje00) from (select 1 flag00,kdks00,sum(d.HJJE00)hjje00,sum(decode(sign(xmbh00-9999999990),1::numeric,d.HJJE00,0))ypfy00, sum(decode(sign(xmbh00-9999999990),1::numeric,0,d.HJJE00))zlfy00,sum(decode(instr(f.XMMC00,'检查'),0,0,d.HJJE00))jcfy00, sum(decode(e.JSXM00,'2',d.HJJE00,0))hcfy00 from sf_fymx00 d,BM_YYSFXM e,BM_FPXM00 f,sf_brfy00 g,bm_brxxb0 h where d.djh000=g.djh000 and g.brid00=h.brid00 and d.xmbh00=e.sfxmid and e.mzfpid=f.fpxmid and d.czrq00 between '20250501' and '20250531'  and (h.yblb00,h.fbbh00) in (select yblb00,fbbh00 from ic_ybbrlb where 1=1  and ybzxlb='01') group by kdks00) x)
       = (select sum(l.HJJE00) from vw_mz_ghfymx l join BM_BRXXB0 p on p.BRID00 = l.BRID00
           where p.YBZXLB = '01' and l.CZRQ00 between '20250501' and '20250531')")"

# ---------------------------------------------------------------- statistics procedures
check "average costs of May count the insured visits and stays" "true|true" "$(owner_script <<'SQL'
begin;
select AD_ID0000 as visits from SP_YB_MZCJFY_BB0000(AS_KSRQ00 => '20250501', AS_JSRQ00 => '20250531', AS_YBDZX0 => '-2', AS_YBFZX0 => '-2', as_TJLB00 => '1') \gset
select AD_ID0000 as stays from SP_YB_MZCJFY_BB0000(AS_KSRQ00 => '20250501', AS_JSRQ00 => '20250531', AS_YBDZX0 => '-2', AS_YBFZX0 => '-2', as_TJLB00 => '4') \gset
select (select sum(XMHJ00) = (select count(*) from SF_BRXXB0 where YBLB00 is not null and GHRQ00 between '20250501' and '20250531')
           and sum(SFXM01) = (select sum(v.HJJE00) from vw_yb_mzidfy v where v.GHRQ00 between '20250501' and '20250531')
          from BM_YYSFTJ where ID0000 = :visits)
       || '|' ||
       (select sum(XMHJ00) = (select count(*) from vw_yb_zyfyd0 where CYRQ00 between '20250501' and '20250531')
           and sum(SFXM01) = (select sum(HJJE00) from vw_yb_zyfyd0 where CYRQ00 between '20250501' and '20250531')
          from BM_YYSFTJ where ID0000 = :stays);
rollback;
SQL
)"
check "rural scheme and insured income reports have figures" "true|true" "$(owner_script <<'SQL'
begin;
select AD_ID0000 as rural from SP_YB_ZYXNH0_BB0000(AS_KSRQ00 => '20250101', AS_JSRQ00 => '20250531') \gset
select AD_ID0000 as income from SP_YB_YBSR00_ZSRBL0(AS_KSRQ00 => '20250501', AS_JSRQ00 => '20250531') \gset
select (select count(*) > 0 and sum(SFXM01) > 0 and sum(SFXM05) > 0 from BM_YYSFTJ where ID0000 = :rural)
       || '|' ||
       (select count(*) = 9 and min(SFXM01) filter (where BMBH00 in (3, 6, 9)) between 1 and 99 from BM_YYSFTJ
         where ID0000 = :income);
rollback;
SQL
)"

# ---------------------------------------------------------------- rights
check "demo operators' rights differ" "01,02,03,1|01|02,03,1||t|t" "$(as_owner "
  select string_agg(coalesce(YBSHQX, ''), '|' order by YGBH00) from BM_YGBM00 where YGBH00 in (1001, 1002, 1005, 1006)")|$(as_owner "
  select (select count(*) from VW_XT_YHMKQX where YGBH00 = 1005 and MKDM00 = 'Q19') = 1
     and (select count(*) from VW_XT_YHMKQX where YGBH00 = 1005 and MKDM00 = 'Q20') = 0
     and (select count(*) from VW_XT_YHMKQX where YGBH00 = 1007 and MKDM00 in ('Q15', 'Q16')) = 2")|$(as_owner "
  select (select count(*) from YB_DZXQX0 where YGBH00 = 1006) = 5 and (select count(*) from YB_DZXQX0 where YGBH00 = 1002 and TJBBID = 2) = 0")"
check "the department grant list leaves out closed departments and accounting units" "0" "$(as_owner "
  select count(*) from bm_bmbm00 a where flag00='1' and CZBZ00 IN ('0','1') and BMBH00 in (213, 701)")"

if [ "$failures" -ne 0 ]; then echo "$failures checks failed"; exit 1; fi
echo "all demo database checks passed"
